#pragma once
// A Vistrel that records: one camsim camera of two channels recorded as AVI by an all-day plan into
// drive D:, and what the tests read back (the files, their headers, their FILEINFO rows).
#include <cstring>
#include <set>

#include "client/store/data_store.h"
#include "client/tests/vistrel_process.h"
#include "media/avi_format.h"
#include "platform/text_convert.h"
#include "tools/camsim/tests/sim_fixture.h"

class RecordingClientTest : public VistrelProcessFixture<SimFixture> {
  protected:
    // One camera of two channels, both recorded as AVI by a plan that records all day, shown in the
    // live view; no login at start.
    void PrepareRecordingClient() {
        StartSim(1, 2, "qorbe");
        CDataStore store;
        ASSERT_EQ(store.OpenAndLoad(m_dir + "/app/data.mdb"), 0);
        int area = -1;
        ASSERT_EQ(store.AddArea(0, L"camsim", &area), 0);
        auto device = std::make_unique<DEVICE_INFO>();
        CopyWide(device->HOST, L"127.0.0.1");
        CopyWide(device->USER, L"admin");
        CopyWide(device->PASS, L"qorbe");
        CopyWide(device->NAME, L"Camera 0");
        device->PORT = Port(0);
        device->CHNM = 2;
        device->AREA = area;
        int slot = -1;
        ASSERT_EQ(store.AddDevice(device.get(), &slot), 0);
        SYSTEM_SETTINGS s = g_SystemSettings;
        s.RECLEN = 5;
        s.PLANREC = 1;
        s.AUTOMATIC = 1;
        s.CONNECT = 1;
        s.RECTYPE = 0;  // AVI
        s.DISKREMAIN = 1;
        s.DISK[1] = 1;  // D: is <program folder>/Drives/D
        ASSERT_EQ(store.SaveSystemSettings(&s, 0), 0);
        std::vector<PLAN_WRITE> plans;
        for (int c = 0; c < 2; ++c) {
            PLAN_WRITE w;
            w.device = slot;
            w.channel = c;
            FillPlan(&w.plan, L'P');
            plans.push_back(w);
            ASSERT_EQ(store.SaveCurrentScreen(c, g_DeviceTable[slot].channels[c].ID), 0);
        }
        ASSERT_EQ(store.SaveRecordPlans(plans), 0);
        store.SaveCurrentScreen(-1, 2);
    }
    // The AVI files under a drive's folder (default: the program folder's D:).
    std::vector<std::string> Recordings(std::string drive = {}) const {
        if (drive.empty()) drive = m_dir + "/app/Drives/D";
        std::vector<std::string> files;
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(drive, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().extension() == ".avi") files.push_back(it->path().string());
        return files;
    }
    // Each recording holds more than its header and a key frame's worth of chunks.
    bool Recording(size_t files, const std::string& drive = {}) const {
        const auto found = Recordings(drive);
        if (found.size() < files) return false;
        for (const auto& f : found) {
            std::error_code ec;
            if (std::filesystem::file_size(f, ec) < 200 * 1024 || ec) return false;
        }
        return true;
    }
    static uint32_t U32At(const std::string& bytes, size_t at) {
        uint32_t v = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    std::set<std::string> ListedFiles() {
        std::set<std::string> names;
        CDataStore store;
        if (store.OpenAndLoad(m_dir + "/app/data.mdb") != 0) return names;
        CDbRecordset rs(store.GetDbConnection());
        rs.Open("select [PATH] from FILEINFO", 1);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const std::string path = rs.GetText("PATH");
            names.insert(path.substr(path.find_last_of('\\') + 1));
        }
        return names;
    }
    // Every AVI of the run is finished (sizes and counts in its headers, the index closing the file)
    // and has its FILEINFO row.
    void ExpectFinishedAndListed(const std::string& drive = {}) {
        const std::set<std::string> listed = ListedFiles();
        const auto files = Recordings(drive);
        ASSERT_GE(files.size(), 2u);
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            const std::string bytes = Read(file);
            ASSERT_GT(bytes.size(), kAviFirstChunkOffset);
            EXPECT_EQ(U32At(bytes, kAviRiffSizeOffset), bytes.size() - 8) << "RIFF size";
            EXPECT_GT(U32At(bytes, kAviTotalFramesOffset), 0u) << "frame count of the main header";
            EXPECT_GT(U32At(bytes, kAviVideoLengthOffset), 0u) << "length of the video stream";
            const uint32_t movi = U32At(bytes, kAviMoviSizeOffset);
            ASSERT_NE(movi, 0u) << "movi list never closed";
            const size_t index = kAviMoviSizeOffset + 4 + movi;
            ASSERT_LE(index + 8, bytes.size());
            EXPECT_EQ(bytes.substr(index, 4), "idx1");
            const uint32_t indexSize = U32At(bytes, index + 4);
            EXPECT_GT(indexSize, 0u);
            EXPECT_EQ(index + 8 + indexSize, bytes.size()) << "the index ends the file";
            EXPECT_EQ(listed.count(std::filesystem::path(file).filename().string()), 1u) << "listed in FILEINFO";
        }
    }

};
