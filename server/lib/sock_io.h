#pragma once
// Socket transfers with a time-out on every wait (poll, never select). Sends never raise SIGPIPE.
#include <cstddef>

// Receives exactly n bytes. 0 done, -2 a wait timed out, -1 a wait or receive error or a closed peer.
// The time-out applies to each wait, not to the whole transfer.
int Sock_RecvAll(int fd, int timeoutMs, void* buf, size_t n);
// Waits until the socket has bytes to read (or its peer closed). 1 ready, 0 timed out, -1 an error.
int Sock_WaitReadable(int fd, int timeoutMs);
// One wait, then one receive of up to size bytes. 0 with *count set; -1 on a time-out, an error or a
// closed peer.
int Sock_RecvOnce(int fd, int timeoutMs, void* buf, size_t* count, size_t size);
// Sends n bytes. 0 done, -2 a wait timed out, -1 any other failure. *sent (when given) receives the
// bytes accepted before a failure, so that a caller can resend the rest.
int Sock_SendAll(int fd, int timeoutMs, const void* data, size_t n, size_t* sent = nullptr);
