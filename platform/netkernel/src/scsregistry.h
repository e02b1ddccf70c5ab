#pragma once

namespace netkernel {

// Closes every long connection still open and waits for their threads; none calls back afterwards.
void closeScsSessions();

}  // namespace netkernel
