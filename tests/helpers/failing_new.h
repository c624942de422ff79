// The program's operator new, made to fail on request: the Nth allocation
// after Arm(n) throws std::bad_alloc, as when memory runs out inside a call.
// Only for programs that link failing_new.cpp (it replaces the global
// operator new of the whole program).
#pragma once

namespace orx::test {

// Counts allocations from now on; the failAt-th one fails (0: none fails).
void ArmFailingNew(long failAt);
// Stops failing and counting; returns the allocations counted.
long DisarmFailingNew();

} // namespace orx::test
