#pragma once
// Letting deferred work finish before a test goes on or ends.

namespace testsupport {

// Runs what is queued on the event loop, and what that queues in turn (a few rounds): tasks that a
// closed page, sheet or route resumes "later" finish, instead of being left suspended when the
// application goes. Call it after taking the test's world down.
void drainPostedEvents();

static constexpr int kDrainRounds = 8;

} // namespace testsupport
