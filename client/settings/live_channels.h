#pragma once
// A device's live channels closed while its address or account changes and opened again with the row as
// it is then, through the live view: one way for every page that changes a device (the network page's
// write, the device dialog's edit). And a device added or edited while the client runs opens as the
// start-up opens devices.
#include <string>
#include <vector>

class ILiveViewHooks;

// The live channels of a device that were closed: each with the pane that showed it (-1: none), and
// their names as the device was then ("10.0.5.1:80-C1, ...").
struct ClosedChannels {
    struct Channel {
        int channel = -1;
        int pane = -1;
    };
    int slot = -1;
    int deviceId = -1;
    std::vector<Channel> channels;
    std::string names;
};

// Closes every channel of device `slot` the live view has: open, being connected, or waiting to be tried
// again (its job ends). Nothing without a live view or for a slot outside the table.
ClosedChannels CloseLiveChannels(ILiveViewHooks* live, int slot);

// Opens again what CloseLiveChannels closed, at the device's address now, each channel in its pane while
// that pane is still free, and wanted until it is up; a recording it had starts again once it is up.
// Nothing when the row was removed or replaced meanwhile; nothing of a channel the device no longer has.
void ReopenLiveChannels(ILiveViewHooks* live, const ClosedChannels& closed);

// A device added or edited while the client runs: with "connect all devices" (CONNECT 1) its channels
// open as the start-up opens them (every one, kept until it connects); without it nothing opens here, as
// at the start, where only saved panes open and none can name a row that did not exist.
void OpenDeviceAsAtStart(ILiveViewHooks* live, int slot);
