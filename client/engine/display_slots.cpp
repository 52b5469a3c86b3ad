// Display slots: eighteen players bound to at most one channel each (0..15 the live panes, 16 the
// alarm pop-up, 17 the pop-up video window).
#include <cmath>
#include <cstdio>

#include "client/engine/channel_manager.h"

namespace {

bool ValidSlot(int slot) {
    return slot >= 0 && slot < kDisplaySlots;
}
// Narrower than ValidSlot: slots 16 and 17 can be opened, played and stopped, but the sound,
// volume, zoom and auto-adjust methods refuse them.
bool ValidLiveSlot(int slot) {
    return slot >= 0 && slot < kLiveSlots;
}

// Registered with the slot number as its user value, which reaches the overlay routine unchanged.
// Without a manager or an overlay routine nothing is drawn.
int PlayerDrawCallback(PlayerHandle player, void* dc, int pw, int ph, int w, int h, int x, int y, intptr_t r1,
                       intptr_t r2, intptr_t user) {
    if (CChannelManager* m = g_ChannelManager)
        if (PlayerDrawFn overlay = m->OverlayRoutine()) overlay(player, dc, pw, ph, w, h, x, y, r1, r2, user);
    return 0;
}

}  // namespace

// Forwards just one event, end of file with flag 0, by posting it to the window passed as the user
// value, with the player handle as the message's first parameter. That window must outlive the
// player's use of this callback, since a null test is the only check made on the pointer.
int PlayerMessageCallback(PlayerHandle player, int flag, int type, intptr_t user) {
    auto* window = reinterpret_cast<INotifyWindow*>(user);
    if (flag == 0 && type == kPlayerEndOfFile && player != 0 && window != nullptr)
        window->PostMessage(WM_PLAYER_MESSAGE, player, 0);
    return 0;
}

// Creates the slot's player but binds no channel; StartSlot or PlaySlot does that afterwards. For
// the pop-up slots the window argument is ignored, so they get theirs through SetSlotWindow.
int CChannelManager::OpenSlot(int slot, PaneWindow window) {
    if (!ValidSlot(slot)) return -1;
    DISPLAY_SLOT& s = m_slots[slot];
    std::lock_guard<std::mutex> g(s.lock);
    s.playing = 0;
    PlayerHandle p = 0;
    const int r = m_player->Create(&p);
    if (r != 0) return r;
    if (slot < kLiveSlots) {
        m_player->SetDrawCallback(p, PlayerDrawCallback, slot);
        const int w = m_player->SetWindow(p, window);
        // A live pane without its window is of no use, so the new player is destroyed and the slot
        // left empty for a later attempt.
        if (w != 0) {
            m_player->Destroy(p);
            s.player = 0;
            return w;
        }
        s.window = window;
    }
    s.player = p;
    // Each player begins muted; a live slot becomes audible through SetSlotSound, which also keeps
    // the channel's soundOn flag in step.
    m_player->SetMute(p, 0, 1);
    return 0;
}

// Closing an empty slot succeeds, so it may be repeated. The handle is zeroed under the same lock
// as the destroy, so a method holding that lock finds either a live player or 0.
int CChannelManager::CloseSlot(int slot) {
    if (!ValidSlot(slot)) return -1;
    DISPLAY_SLOT& s = m_slots[slot];
    std::lock_guard<std::mutex> g(s.lock);
    if (s.player != 0) {
        s.playing = 0;
        m_player->Destroy(s.player);
        s.player = 0;
    }
    return 0;
}

int CChannelManager::SetSlotWindow(int slot, PaneWindow window) {
    if (!ValidSlot(slot)) return -1;
    DISPLAY_SLOT& s = m_slots[slot];
    std::lock_guard<std::mutex> g(s.lock);
    if (s.player == 0) return -1;
    s.window = window;
    return m_player->SetWindow(s.player, window);
}

// Turns sound and talk of a live slot's channel off before the slot lets go of it (lock held).
void CChannelManager::UnbindLocked(int slot) {
    DISPLAY_SLOT& s = m_slots[slot];
    // The old key is read from the slot, so callers must run this before they overwrite key or
    // stop the player. Each flag is cleared only if its call succeeded, so a failed mute leaves
    // soundOn at 1.
    const int old = s.key;
    if (slot >= kLiveSlots || !IsValidKey(old)) return;
    CHANNEL_INFO& ch = g_DeviceTable[KeyDevice(old)].channels[KeyChannel(old)];
    if (ch.soundOn == 1 && m_player->SetMute(s.player, 0, 1) == 0) ch.soundOn = 0;
    if (ch.talkOn == 1 && StopChannelTalk(old) == 0) ch.talkOn = 0;
    Post(WM_CHANNEL_STATE, KeyDevice(old), KeyChannel(old));
}

// Binds a channel to a slot, reusing a running player where it can. Key -1 detaches the channel,
// any other invalid key is refused, and stopFirst 1 forces a full stop before the new start.
int CChannelManager::StartSlot(int slot, int key, int stopFirst) {
    if (!ValidSlot(slot) || m_slots[slot].player == 0) return -1;
    DISPLAY_SLOT& s = m_slots[slot];
    if (stopFirst == 1 && s.playing) {
        // Called before the lock is taken here, because QV_ChnM_Stop locks the same non-recursive
        // mutex and would otherwise deadlock.
        const int r = QV_ChnM_Stop(slot);
        if (r != 0) return r;
    }
    {
        std::lock_guard<std::mutex> g(s.lock);
        // The first test ran without the lock, so the slot may have been closed since.
        if (s.player == 0) return -1;
        // Detaching leaves playing as it was: a later StartSlot on this slot then resets the
        // stream instead of calling Play again.
        if (key == -1) {
            if (s.playing) {
                UnbindLocked(slot);
                m_player->ResetStream(s.player);
            }
            s.key = -1;
            return 0;
        }
        if (!IsValidKey(key)) return -1;
        const STREAM_INFO info = MainStreamOf(key);
        // Zero width or height means the channel's stream format is not known yet; the player is
        // then started without OpenStream.
        if (info.width != 0 && info.height != 0 && m_player->OpenStream(s.player, info) != 0) return -1;
        if (!s.playing) {
            const int r = m_player->Play(s.player);
            if (r != 0) return r;
            s.playing = 1;
        } else {
            m_player->ResetStream(s.player);
        }
        // Set only once the player has accepted the stream, and before the auto-adjust step, which
        // looks up the channel through this key and needs playing set.
        s.key = key;
        ApplyAutoAdjustLocked(slot);
    }
    return 0;
}

// Unlike StartSlot, this always stops a playing slot first. A negative key skips the channel
// lookup and OpenStream, so the player runs with no channel bound to it.
int CChannelManager::PlaySlot(int slot, int key) {
    if (!ValidSlot(slot) || m_slots[slot].player == 0) return -1;
    DISPLAY_SLOT& s = m_slots[slot];
    if (s.playing) {
        const int r = QV_ChnM_Stop(slot);
        if (r != 0) return r;
    }
    int r;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.player == 0) return -1;
        if (key >= 0) {
            if (!IsValidKey(key)) return -1;
            const STREAM_INFO info = MainStreamOf(key);
            if (info.width != 0 && info.height != 0 && m_player->OpenStream(s.player, info) != 0) return -1;
        }
        r = m_player->Play(s.player);
        if (r != 0) return r;
        s.key = key;
        s.playing = 1;
        ApplyAutoAdjustLocked(slot);
    }
    return r;
}

// Stopping an idle slot returns 0 and changes nothing; a slot without a player gives -1.
// UnbindLocked comes first because it still needs both the key and the player.
int CChannelManager::QV_ChnM_Stop(int slot) {
    if (!ValidSlot(slot)) return -1;
    DISPLAY_SLOT& s = m_slots[slot];
    std::lock_guard<std::mutex> g(s.lock);
    if (s.player == 0) return -1;
    if (!s.playing) return 0;
    UnbindLocked(slot);
    std::printf("============%02d QV_ChnM_Stop\n", slot);
    m_player->Stop(s.player);
    s.key = -1;
    s.playing = 0;
    return 0;
}

// Exchanges players together with their key and playing state, so the channels change panes
// without being restarted. Slot 17 is excluded, and equal slots are refused because the same mutex
// would be locked twice.
int CChannelManager::SwapSlots(int slotA, int slotB, PaneWindow windowA, PaneWindow windowB) {
    if (slotA < 0 || slotA > 16 || slotB < 0 || slotB > 16 || slotA == slotB) return -1;
    DISPLAY_SLOT& a = m_slots[slotA];
    DISPLAY_SLOT& b = m_slots[slotB];
    // Takes both locks without deadlock even if another thread swaps the same two slots in the
    // opposite order.
    std::scoped_lock g(a.lock, b.lock);
    // Both players leave their windows before either gets a new one, so two players never share a
    // window midway.
    for (DISPLAY_SLOT* s : {&a, &b})
        if (s->player != 0) {
            m_player->SetWindow(s->player, nullptr);
            m_player->SetDrawCallback(s->player, nullptr, 0);
        }
    a.player = b.player.exchange(a.player);
    const int key = a.key, playing = a.playing;
    a.key = b.key.load();
    a.playing = b.playing.load();
    b.key = key;
    b.playing = playing;
    a.window = windowA;
    b.window = windowB;
    if (a.player != 0) {
        m_player->SetWindow(a.player, windowA);
        // The callback carries the slot number, so it must be registered again: a player moved
        // from slot 2 to slot 5 has to report 5.
        m_player->SetDrawCallback(a.player, PlayerDrawCallback, slotA);
    }
    if (b.player != 0) {
        m_player->SetWindow(b.player, windowB);
        m_player->SetDrawCallback(b.player, PlayerDrawCallback, slotB);
    }
    // Each window still holds the last picture of the player that left it (a channel moved away would
    // stay frozen there, record mark and all): black until its new player's next picture.
    for (DISPLAY_SLOT* s : {&a, &b})
        if (s->player != 0) m_player->DropPicture(s->player);
    return 0;
}

// Codes 1 to 6 and 8 are the side of a square grid, so 3 gives 9 panes; 16 and 18 stand for 6 and
// 8 panes, and an unknown code falls back to 16.
int CChannelManager::SetSplit(int layoutCode) {
    int count;
    switch (layoutCode) {
        case 1:
            count = 1;
            break;
        case 2:
            count = 4;
            break;
        case 3:
            count = 9;
            break;
        case 4:
            count = 16;
            break;
        case 5:
            count = 25;
            break;
        case 6:
            count = 36;
            break;
        case 8:
            count = 64;
            break;
        case 16:
            count = 6;
            break;
        case 18:
            count = 8;
            break;
        default:
            count = 16;
            break;
    }
    m_visiblePanes = count;
    for (int s = 0; s < kLiveSlots; ++s) {
        std::lock_guard<std::mutex> g(m_slots[s].lock);
        // Decoding is switched on again for every open live player, which undoes an earlier
        // SetDecodeMode with mode 1.
        if (m_slots[s].player != 0) m_player->SetDecoding(m_slots[s].player, 1);
    }
    return 0;
}

// Mode 1 leaves only the given slot decoding; with a slot outside the live range, such as -1, all
// live players stop decoding. Any other mode turns decoding on for all of them.
int CChannelManager::SetDecodeMode(int mode, int slot) {
    for (int s = 0; s < kLiveSlots; ++s) {
        std::lock_guard<std::mutex> g(m_slots[s].lock);
        if (m_slots[s].player != 0) m_player->SetDecoding(m_slots[s].player, mode == 1 && s != slot ? 0 : 1);
    }
    return 0;
}

// Has an effect only while SHOWMODE is 1. A slot other than -1 just raises that slot's flag; -1
// recomputes all of them from the layout: code 2 marks slots 0 to 3, codes 1, 16 and 18 mark slot
// 0, and any other code clears every flag.
int CChannelManager::SetMainStreamFlags(int layoutCode, int slot) {
    if (g_SystemSettings.SHOWMODE != 1) return 0;
    if (slot != -1) {
        if (ValidLiveSlot(slot)) m_slots[slot].mainStream = 1;
        return 0;
    }
    for (int s = 0; s < kLiveSlots; ++s) {
        int flag = 0;
        if (layoutCode == 2)
            flag = s < 4;
        else if (layoutCode == 1 || layoutCode == 16 || layoutCode == 18)
            flag = s == 0;
        m_slots[s].mainStream = flag;
    }
    return 0;
}

int CChannelManager::SetSlotSound(int slot, int mute) {
    if (!ValidLiveSlot(slot)) return -1;
    DISPLAY_SLOT& s = m_slots[slot];
    // Copied once, so the device and channel below come from the same key even if the slot is
    // rebound meanwhile.
    const int key = s.key;
    if (s.player == 0 || !IsValidKey(key) || !s.playing) return -1;
    if (m_player->SetMute(s.player, 0, mute) != 0) return -1;
    const int device = KeyDevice(key), channel = KeyChannel(key);
    // Reached only when the player took the change, so the flag does not claim sound that failed
    // to start. The sense is inverted: mute 0 stores 1.
    g_DeviceTable[device].channels[channel].soundOn = mute == 0 ? 1 : 0;
    LogChannel(2, 6, mute == 0 ? "Listen" : "Mute", device, channel, L"", true);
    return 0;
}

// For a valid live slot the answer is preset to 1, so a slot with nothing playing reads as muted
// although the call returns -1.
int CChannelManager::GetSlotMute(int slot, int audioChannel, int* mute) {
    if (!ValidLiveSlot(slot) || mute == nullptr) return -1;
    *mute = 1;
    DISPLAY_SLOT& s = m_slots[slot];
    if (s.player == 0 || s.key < 0 || !s.playing) return -1;
    return m_player->GetMute(s.player, audioChannel, mute);
}

// Volume words are 0..65535; a percentage is rounded to the nearest word and back, so it reads back as set.
int CChannelManager::SetSlotVolume(int slot, int audioChannel, int percent) {
    if (!ValidLiveSlot(slot)) return -1;
    DISPLAY_SLOT& s = m_slots[slot];
    if (s.player == 0 || s.key < 0 || !s.playing) return -1;
    const int v = VolumeWordFromPercent(percent);
    return m_player->SetVolume(s.player, audioChannel, v, v);
}

// Needs a player and a bound key but, unlike the setter, does not ask that the slot is playing.
int CChannelManager::GetSlotVolume(int slot, int audioChannel, int* percent) {
    if (!ValidLiveSlot(slot) || percent == nullptr) return -1;
    DISPLAY_SLOT& s = m_slots[slot];
    if (s.player == 0 || s.key < 0) return -1;
    int v = 0;
    m_player->GetVolume(s.player, audioChannel, &v);
    *percent = PercentFromVolumeWord(v);
    return 0;
}

int CChannelManager::ApplyAutoAdjust(int slot) {
    if (!ValidLiveSlot(slot)) return -1;
    std::lock_guard<std::mutex> g(m_slots[slot].lock);
    return ApplyAutoAdjustLocked(slot);
}

// With the slot's lock held, so the player cannot be closed or swapped under the toggle.
int CChannelManager::ApplyAutoAdjustLocked(int slot) {
    if (!ValidLiveSlot(slot)) return -1;
    DISPLAY_SLOT& s = m_slots[slot];
    const int key = s.key;
    if (s.player == 0 || !IsValidKey(key) || !s.playing) return -1;
    const int wanted = g_DeviceTable[KeyDevice(key)].channels[KeyChannel(key)].AUTOADJUST != 0;
    // The player offers a toggle rather than a setter, so its state is compared first; toggling
    // blindly would switch off a setting that was already right. With AUTOADJUST 1 and the player
    // reporting 0 it toggles once, and a repeated call does nothing.
    if ((m_player->GetAutoAdjust(s.player) != 0) == wanted) return 0;
    return m_player->ToggleAutoAdjust(s.player);
}

int CChannelManager::SetSlotZoom(int slot, int a, int b, int c, int d, int restore) {
    if (!ValidLiveSlot(slot)) return -1;
    DISPLAY_SLOT& s = m_slots[slot];
    if (s.player == 0 || s.key < 0 || !s.playing) return -1;
    m_player->SetDisplayRegion(s.player, a, b, c, d, restore);
    return 0;
}

// Either output may be null, and neither is written on failure. The values come from the block in
// reverse order: first from element 4, second from element 3.
int CChannelManager::GetSlotPictureInfo(int slot, int* first, int* second) {
    if (!ValidLiveSlot(slot)) return -1;
    DISPLAY_SLOT& s = m_slots[slot];
    if (s.player == 0 || s.key < 0) return -1;
    int32_t block[5] = {};
    if (m_player->ReadParam(s.player, 0, block) != 0) return -1;
    if (first) *first = block[4];
    if (second) *second = block[3];
    return 0;
}
