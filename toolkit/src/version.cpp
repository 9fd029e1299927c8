// placeholder until the toolkit lands
namespace tk { int toolkitVersion() { return 1; } }
