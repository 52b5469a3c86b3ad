#pragma once
// The server object behind a handle, and the work of its threads. One lock per server guards the
// slots, the stream control fields, the callbacks and the settings; socket and file I/O and the host's
// callbacks run outside it. Only the thread that owns a connection closes it and frees its slot; other
// threads mark the slot and shut the connection down.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/drive_table.h"
#include "server/lib/login_throttle.h"
#include "server/lib/pending_places.h"
#include "server/lib/rewindo.h"
#include "server/lib/wire.h"

struct SESSION_SLOT {
    int closed = 1;  // 1 free or ending, 0 running
    int socket = -1;
    PEER_ADDR peer{};
};

// done, control and sentPercent are written under the server lock (sentPercent by the stream thread
// alone) and read by the stream thread between two sends without it, so a stream takes the lock only
// when there is something to serve.
struct STREAM_SLOT {
    std::atomic<int> done{1};
    std::atomic<int> control{0};  // 0 none, 1 position asked, 2 seek asked
    int mode = 0;                 // 2 resend after a send time-out, 4 end at the first one, 1 ended
    int socket = -1;
    int value = -1;  // percentage of the pending request, or the answered position
    int kind = 0;    // 3 ".264", 4 ".avi", 2 ".asf"
    char path[kMaxPathLength] = {};
    PEER_ADDR peer{};
    uint64_t generation = 0;          // changes when the slot is taken and when its stream ends
    std::atomic<int> sentPercent{0};  // position in percent after the last successful send
    int wakeFd = -1;  // the stream thread's event, signalled when a request is stored; -1 none
};

// Section [REWINDO] of the settings file; every number is clamped to its range when it is read.
struct SERVER_SETTINGS {
    std::string listen = "0.0.0.0";
    int maxConnections = 256;    // places for new connections until their first message is answered;
                                 // one address holds at most half of them
    int firstMessageMs = 2000;   // how long a new connection may stay silent (at most the socket time-out)
    int maxPeerConnections = 8;  // logins of one address checked at once; the others wait their turn
    int maxPeerStreams = 64;     // open streams per viewer address
    int stallSeconds = 60;  // how long a stream opened with resend may wait for a viewer that stopped reading
    int sendBufferKb =
        256;  // kernel send buffer of each stream (the kernel doubles it); 0 leaves the system's
};

struct REC_SERVER {
    int timeoutMs = 5000;
    int stopped = 1;
    uint16_t port = 9000;
    SESSION_SLOT sessions[kSessionSlots];
    STREAM_SLOT streams[kStreamSlots];
    AUTH_CALLBACK auth = nullptr;
    void* authUser = nullptr;
    DEVLIST_QUERY_CALLBACK devList = nullptr;
    void* devListUser = nullptr;
    REC_QUERY_CALLBACK recQuery = nullptr;
    void* recQueryUser = nullptr;
    std::mutex lock;
    std::condition_variable changed;  // a thread ended, a request was served, a stop began
    // Logins that wait in their places wait apart, so that the endings of many threads do not wake
    // them all: for their turn (a turn freed, a login made room, a stop began), and through their
    // slow-down (a login made room, a stop began).
    std::condition_variable turnFreed;
    std::condition_variable slowDownEnds;

    SERVER_SETTINGS settings;
    CDriveTable drives;
    CLoginThrottle throttle;

    int listenSocket = -1;
    int wakeFd = -1;
    std::thread listener;
    int liveThreads = 0;               // connection, session and stream threads
    CPendingPlaces connectionSockets;  // threads still in their first message
    uint64_t acceptCount = 0;

    // Tests only, set before the start: called on a connection's thread once its first message has been
    // read from the socket, before it is answered.
    std::function<void(int socket)> firstMessageRead;
    // Tests only, set before the start: called on a connection's thread once the server is done with
    // its login (answered, unless a stop or a record too short ended it unanswered).
    std::function<void(int socket)> loginHandled;
};

// Starts a detached thread counted in liveThreads, so that a stop can wait for it. False when it
// cannot be started.
bool Server_StartThread(REC_SERVER* s, std::function<void()> body);

// A new connection: first message, then login (and the session) or open (and the stream).
void Server_ConnectionThread(REC_SERVER* s, int socket);
// Returns the session slot taken, or -1 (the caller closes the connection).
int Server_HandleLogin(REC_SERVER* s, int socket, const PEER_ADDR& peer, const FIRST_MESSAGE& msg);
// Returns the stream slot taken with the recording's descriptor in *file, or -1.
int Server_HandleOpenStream(REC_SERVER* s, int socket, const PEER_ADDR& peer, const FIRST_MESSAGE& msg,
                            int* file);
// Frees a stream slot (done, mode 1, no connection, no request) and wakes whoever waits on it.
void Server_FreeStreamSlot(REC_SERVER* s, int slot);
// Own the connection from here on and free the slot at the end.
void Server_SessionThread(REC_SERVER* s, int socket, int slot);
void Server_StreamThread(REC_SERVER* s, int socket, int slot, int file);
