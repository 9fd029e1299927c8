#include "bootstrap.h"
#include "flavors.h"
#include "screens/zuno/zuno_main_container.h"

#include <engine/app_entry.h>
#include <engine/binding.h>

using namespace Qt::StringLiterals;

// The entry-point arguments are not taken: nothing of the app reads a command line.
extern "C" void zuno_app_main(int, const char *const *)
{
    engine::Binding::ensureInitialized();

    FlavorValues values;
    values.appName = u"Vantry Zuno"_s;
    values.firebaseOptions = FirebaseConfigs::zuno();
    values.home = [] { return static_cast<QWidget *>(new ZunoMainContainer); };
    FlavorConfig::initialize(AppFlavor::zuno, std::move(values));

    engine::detach(bootstrap(), u"bootstrap"_s);
}
