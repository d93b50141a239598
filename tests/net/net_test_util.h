#pragma once
// Small helpers of the network tests: start a task without awaiting it and collect its result.
#include "support/task_runner.h"

namespace nettest {
using testsupport::Slot;
using testsupport::run;
using testsupport::start;
} // namespace nettest
