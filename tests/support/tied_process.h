#pragma once

class QProcess;

namespace TestSupport {

// A server or helper that a test starts goes when the test goes, also when the test is killed
// outright or crashes and no destructor runs: the child gets SIGTERM when this process ends (and
// ends at once if this process has already gone between fork and exec). Call before start(), from
// the thread that lives as long as the child should (the main thread).
void tieToThisProcess(QProcess &process);

} // namespace TestSupport
