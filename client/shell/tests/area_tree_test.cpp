/*
 * Checks how a flat area list and the global device table become a tree, which areas get reported
 * for a reset, and which devices an area command reaches. Each test builds its own area list,
 * fills slots of g_DeviceTable and compares the result, mostly as a one-line shape. In a shape an
 * area appears as its ID, a device as 1000 plus its slot and a channel as 2000 plus its index. The
 * device table is shared by the tests, so the fixture clears it before and after each one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/shell/area_tree.h"

namespace {

struct AreaSpec {
    int id, parent;
    const wchar_t* name;
};

// A linked area list with the root first, as g_AreaList holds it.
class AreaList {
  public:
    // Links the nodes in the order of the specs, which matters because the tests check that
    // siblings keep list order. The extra first node stands for the root and has no spec.
    explicit AreaList(std::vector<AreaSpec> specs) {
        m_nodes.push_back(std::make_unique<AREA_INFO>());
        m_nodes[0]->parentID = -1;
        for (const AreaSpec& s : specs) {
            auto a = std::make_unique<AREA_INFO>();
            a->ID = s.id;
            a->parentID = s.parent;
            CopyWide(a->NAME, s.name);
            // Must come before the push_back: until then back() is the previous node and `a` still
            // owns the new one.
            m_nodes.back()->next = a.get();
            m_nodes.push_back(std::move(a));
        }
    }
    AREA_INFO* Head() { return m_nodes[0].get(); }

  private:
    // Owns the nodes, while `next` holds plain pointers. Growing the vector moves only the owners,
    // so the links stay valid, but the list must outlive each use of Head().
    std::vector<std::unique_ptr<AREA_INFO>> m_nodes;
};

class TreeTest : public ::testing::Test {
  protected:
    // Other tests of the binary leave devices in the table.
    void SetUp() override { TearDown(); }
    void TearDown() override {
        for (DEVICE_INFO& d : g_DeviceTable) ZeroDevice(&d);
    }
    // Sets only the channel count. Channel names and SETALARM keep their cleared state unless a
    // test sets them afterwards.
    static void Device(int slot, const wchar_t* host, int port, int area, int channels = 2,
                       const wchar_t* name = L"", int type = 0) {
        DEVICE_INFO& d = g_DeviceTable[slot];
        CopyWide(d.HOST, host);
        CopyWide(d.NAME, name);
        d.PORT = port;
        d.AREA = area;
        d.CHNM = channels;
        d.TYPE = type;
    }
};

// "id(child,child)" of a forest, for one-line comparisons.
std::string Shape(const std::vector<TreeNode>& nodes) {
    std::string s;
    for (const TreeNode& n : nodes) {
        if (!s.empty()) s += ",";
        s += std::to_string(n.data);
        if (!n.children.empty()) s += "(" + Shape(n.children) + ")";
    }
    return s;
}

// Only the area whose own parent link is unusable is reported. With 2 under the missing 9 and 3
// under 2, area 2 moves to the top and is reset, while 3 stays beneath it. In the cycle 1-2 the
// first listed area, 1, is cut loose and keeps 2 as its child. A parent of -1 already means top
// level, so it needs no reset.
TEST_F(TreeTest, AreasArePlacedByDependencyAndOnlyMissingParentsOrCyclesAreReset) {
    struct Case {
        const char* what;
        std::vector<AreaSpec> areas;
        std::string shape;
        std::vector<int> resets;
    } cases[] = {
        {"in order", {{1, 0, L"A"}, {2, 1, L"B"}, {3, 2, L"C"}}, "1(2(3))", {}},
        {"child before its parent", {{3, 2, L"C"}, {2, 1, L"B"}, {1, 0, L"A"}}, "1(2(3))", {}},
        {"siblings keep list order", {{3, 1, L"C"}, {1, 0, L"A"}, {2, 1, L"B"}}, "1(3,2)", {}},
        {"missing parent", {{1, 0, L"A"}, {2, 9, L"B"}, {3, 2, L"C"}}, "1,2(3)", {2}},
        {"already lost", {{1, -1, L"A"}, {2, 1, L"B"}}, "1(2)", {}},
        {"cycle", {{1, 2, L"A"}, {2, 1, L"B"}, {3, 0, L"C"}}, "1(2),3", {1}},
        {"self parent", {{1, 1, L"A"}}, "1", {1}},
        {"ids outside 1..127", {{0, 0, L"root?"}, {128, 0, L"X"}, {-3, 0, L"Y"}, {5, 128, L"Z"}}, "5", {5}},
    };
    for (const Case& c : cases) {
        AreaList list(c.areas);
        DeviceTree tree = BuildDeviceTree(list.Head(), g_DeviceTable, {});
        EXPECT_EQ(Shape(tree.roots), c.shape) << c.what;
        EXPECT_EQ(tree.resetAreas, c.resets) << c.what;
    }
}

TEST_F(TreeTest, DevicesGoUnderTheirAreaOrTopLevelForAreaMinusOne) {
    AreaList list({{1, 0, L"Hall"}, {2, 1, L"Door"}});
    Device(0, L"10.0.0.1", 80, 2);
    Device(3, L"10.0.0.2", 81, -1, 4, L"Gate");
    Device(4, L"10.0.0.3", 82, 7);  // unlisted area: not shown
    Device(5, L"10.0.0.4", 83, 0);  // root area has no item: not shown
    DeviceTree tree = BuildDeviceTree(list.Head(), g_DeviceTable, {});
    // Top-level devices follow the areas, so the device in slot 3 is roots[1].
    EXPECT_EQ(Shape(tree.roots), "1(2(1000)),1003");
    // The default label ends with the channel count in two digits, then the name in brackets if
    // there is one.
    EXPECT_EQ(tree.roots[1].text, L"10.0.0.2:81 C04  (Gate)");
    EXPECT_EQ(tree.roots[1].image, kImageDevice);
    EXPECT_EQ(tree.roots[0].children[0].children[0].text, L"10.0.0.1:80 C02");
    EXPECT_EQ(tree.roots[0].text, L"Hall");
    EXPECT_EQ(tree.roots[0].image, kImageArea);
}

TEST_F(TreeTest, ChannelTreeLabelsAndImages) {
    AreaList list({{1, 0, L"Hall"}});
    Device(2, L"192.168.1.20", 80, 1, 3, L"", 1);
    Device(6, L"192.168.1.21", 80, 1, 1, L"Gate", 0);
    CopyWide(g_DeviceTable[2].channels[1].NAME, L"Stairs");
    DeviceTree tree = BuildDeviceTree(list.Head(), g_DeviceTable, {DeviceLabel::kNameOrHostPort, true});
    // Channel numbers start again at 2000 under each device, so a channel is identified only
    // together with its parent item. The check is an ASSERT because the lines below index into
    // these children.
    ASSERT_EQ(Shape(tree.roots), "1(1002(2000,2001,2002),1006(2000))");
    const TreeNode& dev = tree.roots[0].children[0];
    EXPECT_EQ(dev.text, L"192.168.1.20:80");
    // The label counts from 1 while the item data counts from 0: channel 2000 without a name reads
    // "Channel 01".
    EXPECT_EQ(dev.children[0].text, L"Channel 01");
    EXPECT_EQ(dev.children[1].text, L"Stairs");
    EXPECT_EQ(dev.children[2].text, L"Channel 03");
    EXPECT_EQ(dev.children[0].image, 8);                          // TYPE 1
    EXPECT_EQ(tree.roots[0].children[1].children[0].image, 3);    // TYPE 0
    EXPECT_EQ(tree.roots[0].children[1].text, L"Gate");
}

TEST_F(TreeTest, ResetsAreAppliedOnceAndTheNextFillKeepsTheAreaAtTheTop) {
    AreaList list({{1, 0, L"A"}, {2, 9, L"B"}});
    AREA_INFO* saved = g_AreaList;
    g_AreaList = list.Head();
    // Building only reports area 2, whose parent 9 is not listed. The list itself changes in
    // ApplyAreaResets, which is why the second build has nothing left to report.
    DeviceTree first = BuildDeviceTree(g_AreaList, g_DeviceTable, {});
    ApplyAreaResets(nullptr, first.resetAreas);
    DeviceTree second = BuildDeviceTree(g_AreaList, g_DeviceTable, {});
    // Put back before the test ends, since the local list is destroyed on return and the global
    // would point to freed nodes.
    g_AreaList = saved;
    EXPECT_EQ(first.resetAreas, std::vector<int>{2});
    EXPECT_TRUE(second.resetAreas.empty());
    EXPECT_EQ(Shape(second.roots), "1,2");
}

// The live view's and the playback page's form: names or host:port, armed devices with image 2,
// TYPE-coloured channels, devices of AREA -1 not shown.
TEST_F(TreeTest, LiveViewTreeLabelsArmedDevicesAndLeavesUnassignedOut) {
    AreaList list({{1, 0, L"North"}, {2, 1, L"Lobby"}});
    Device(0, L"10.0.0.5", 8000, 2, 2);
    CopyWide(g_DeviceTable[0].channels[1].NAME, L"Door");
    g_DeviceTable[0].SETALARM = 1;
    Device(1, L"10.0.0.6", 8000, 9, 1, L"Lost");  // area not in the tree
    Device(3, L"10.0.0.7", 8000, -1, 1, L"Free");
    Device(4, L"10.0.0.8", 8000, 1, 1, L"Gate", 1);
    DeviceTreeOptions options{DeviceLabel::kNameOrHostPort, true};
    options.armedImage = true;
    // Drops slot 3, whose area is -1. Slot 1 is left out regardless of this option, because its
    // area 9 is not listed.
    options.unassignedAtTop = false;
    DeviceTree tree = BuildDeviceTree(list.Head(), g_DeviceTable, options);
    // Under area 1 the sub-area 2 comes before the area's own device 1004.
    ASSERT_EQ(Shape(tree.roots), "1(2(1000(2000,2001)),1004(2000))");
    const TreeNode& armed = tree.roots[0].children[0].children[0];
    EXPECT_EQ(armed.text, L"10.0.0.5:8000");
    EXPECT_EQ(armed.image, kImageArmedDevice);
    EXPECT_EQ(armed.children[0].text, L"Channel 01");
    EXPECT_EQ(armed.children[1].text, L"Door");
    const TreeNode& gate = tree.roots[0].children[1];
    EXPECT_EQ(gate.text, L"Gate");
    EXPECT_EQ(gate.image, kImageDevice);
    EXPECT_EQ(gate.children[0].image, 8);
}

TEST_F(TreeTest, AreaCommandsReachSubAreas) {
    // D is listed before its parent B, so the search must not depend on list order. Area 1 reaches
    // 2 and, through it, 4, which gives the devices 0, 1 and 3. The results are plain table slots,
    // without the 1000 used in tree items.
    AreaList list({{1, 0, L"A"}, {4, 2, L"D"}, {2, 1, L"B"}, {3, 0, L"C"}});
    Device(0, L"h0", 1, 1);
    Device(1, L"h1", 1, 2);
    Device(2, L"h2", 1, 3);
    Device(3, L"h3", 1, 4);
    EXPECT_EQ(DevicesWithin(list.Head(), g_DeviceTable, 1), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(DevicesWithin(list.Head(), g_DeviceTable, 2), (std::vector<int>{1, 3}));
    EXPECT_EQ(DevicesWithin(list.Head(), g_DeviceTable, 3), (std::vector<int>{2}));
    EXPECT_TRUE(DevicesWithin(list.Head(), g_DeviceTable, 7).empty());
}

// A reset area moves to the top level in memory with parent 0 (the row gets -1 from the store).
TEST_F(TreeTest, AResetAreaHasParentZeroInMemory) {
    AreaList list({{1, 0, L"A"}, {2, 9, L"B"}});
    AREA_INFO* saved = g_AreaList;
    g_AreaList = list.Head();
    DeviceTree tree = BuildDeviceTree(g_AreaList, g_DeviceTable, {});
    ApplyAreaResets(nullptr, tree.resetAreas);
    const AREA_INFO* b = FindArea(2);
    // Copied while the test's list is still in place; -99 makes an area that was not found differ
    // from the expected 0.
    const int parent = b ? b->parentID : -99;
    g_AreaList = saved;
    EXPECT_EQ(parent, 0);
}

}  // namespace
