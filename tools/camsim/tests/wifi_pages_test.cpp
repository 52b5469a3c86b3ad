// camsim's WiFi, alias and restart pages as the cameras answer them: exact status lines and header
// counts, accounts per family, state changes, and the answer quirks the commands select.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "sdk/devproto/wire.h"
#include "tools/camsim/tests/exchange.h"
#include "tools/camsim/wifi/wifi_module.h"

namespace {

// "admin:secret" and "admin:qorbe" in Base64.
constexpr char kAccount[] = "Authorization: Basic YWRtaW46c2VjcmV0\r\n";
// The fixture's camera has the other password, so a request with this account must be refused; the
// table test uses it for that.
constexpr char kDefault[] = "Authorization: Basic YWRtaW46cW9yYmU=\r\n";

// Gives each test its own world with one camera, a WiFi module and a web server on loopback. The
// module starts before the server, so its routes are in the world's table by the time requests can
// come in.
class WifiPages : public ::testing::Test {
  protected:
    void SetUp() override {
        world.verbose = false;
        SimCamera c;
        c.name = "Yard";
        c.password = "secret";
        world.cameras.push_back(c);
        ASSERT_TRUE(wifi.Start(&world));
        ASSERT_TRUE(server.Start(&world, 0, "127.0.0.1", 0));
    }
    // Sends one GET and returns the whole answer as text. Each header in `headers` must end in its
    // own CRLF, because the CRLF added here is the empty line that ends the request.
    std::string Get(const std::string& target, const std::string& headers = kAccount) {
        return Exchange("127.0.0.1", server.Port(), {"GET " + target + " HTTP/1.1\r\n" + headers + "\r\n"});
    }
    // Hands back only the reply text; whether the module claimed the command is not reported.
    std::string Command(std::vector<std::string> args) {
        std::string reply;
        wifi.Command(args, &reply);
        return reply;
    }
    // The lines before the empty one, after the status line.
    static int HeaderLines(const std::string& answer) {
        // The status line's CRLF is counted in place of the last header's, which belongs to the
        // empty line. With no headers, "HTTP/1.0 200 OK" ends at 15, the first CRLF is also at 15,
        // and the count is 0; one header line gives 1. An answer without an empty line gives -1.
        size_t end = answer.find("\r\n\r\n");
        if (end == std::string::npos) return -1;
        int n = 0;
        for (size_t at = answer.find("\r\n"); at < end; at = answer.find("\r\n", at + 2)) ++n;
        return n;
    }

    // Declared first so that it is destroyed last: the module keeps a pointer to it from Start on.
    SimWorld world;
    CWifiModule wifi{1};
    CSimHttpServer server;
};

TEST_F(WifiPages, StatusLinesAndHeaderCountsPerFamily) {
    struct Case {
        std::string target;
        std::string headers;
        const char* status;
        int headerLines;
        const char* bodyHas;
    } cases[] = {
        {"/get_params.cgi?", kAccount, "HTTP/1.1 200 OK\r\n", 2, "var wifi_ssid=\"Office\";\r\n"},  // J6
        {"/wifi_scan.cgi?next_url=wireless.htm", kAccount, "HTTP/1.1 200 OK\r\n", 1, "wireless.htm"},
        {"/cgi-bin/getwifi.cgi?", kAccount, "HTTP/1.0 200 OK\r\n", 0, "\r\n\r\nvar wf_enable=\"1\";"},
        {"/cgi-bin/getwifiattr.cgi", kAccount, "HTTP/1.0 200 OK\r\n", 0, "var ssid = \"Office\";\r\n"},
        {"/cgi-bin/ser.cgi?", kAccount, "HTTP/1.0 200 OK\r\n", 0, "var essid[1] = \"Lab 2\";\r\n"},
        {"/cgi-bin/hi3510/getvencattr.cgi?-chn=11", kAccount, "HTTP/1.0 200 OK\r\n", 0, ""},
        {"/cgi-bin/wireless.cgi?", kAccount, "HTTP/1.0 200 OK\r\n", 1, "<auth>5</auth>"},
        {"/cgi-bin/wireless.cgi?StartSearch=0", kAccount, "HTTP/1.0 200 OK\r\n", 1, ""},
        // Access points separated by a bare LF inside one "AP" element.
        {"/cgi-bin/wireless.cgi?GetAP=0", kAccount, "HTTP/1.0 200 OK\r\n", 1,
         "<AP>Office\t6\tWPA2-PSK\tAES\t82\nLab 2\t11\tWPA-PSK\tTKIP\t64\n"},
        // Refusals of a Basic account: the same status line for every family.
        {"/cgi-bin/getwifi.cgi?", "", "HTTP/1.1 401 Unauthorized\r\n", 1, ""},
        {"/cgi-bin/wireless.cgi?GetAP=0", kDefault, "HTTP/1.1 401 Unauthorized\r\n", 1, ""},
        {"/get_params.cgi?", kDefault, "HTTP/1.1 401 Unauthorized\r\n", 1, ""},
        // G pages: the account in the query, ordinary answers.
        {"/get_params.cgi?user=admin&pwd=secret", "", "HTTP/1.1 200 OK\r\n", -1, "var wifi_encrypt=4;"},
        {"/get_params.cgi?user=admin&pwd=wrong", "", "HTTP/1.1 401 Unauthorized\r\n", -1, ""},
        {"/get_wifi_scan_result.cgi?user=admin&pwd=secret", "", "HTTP/1.1 200 OK\r\n", -1,
         "var ap_ssid[0]=\"Office\";"},
        {"/get_wifi_scan_result.cgi", "", "HTTP/1.1 200 OK\r\n", -1, "var ap_ssid[0] =\"Office\";"},  // J6
        {"/cgi-bin/set_alias.cgi?alias=Yard&loginuse=admin&loginpas=bad", "", "HTTP/1.1 401 Unauthorized\r\n",
         -1, ""},
    };
    // Every row asks the same running camera, and none of them sends an accepted set, so the rows
    // do not depend on each other's order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " " + c.headers);
        std::string got = Get(c.target, c.headers);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(got.rfind(c.status, 0), 0u) << got;
        // A negative count marks rows whose header lines are not checked, such as the ordinary
        // pages that do not pass through the module's Raw.
        if (c.headerLines >= 0) {
            EXPECT_EQ(HeaderLines(got), c.headerLines) << got;
        }
        EXPECT_NE(got.find(c.bodyHas), std::string::npos) << got;
    }
}

// The requests build on one another: they all change camera 0, and the restart comes last because
// it makes the pages go silent.
TEST_F(WifiPages, SetsChangeTheCameraAndARestartSilencesItForAWhile) {
    // G: WEP with its keys; the values percent-decoded.
    std::string got = Get(
        "/set_wifi.cgi?enable=1&ssid=My%20Home&encrypt=1&defkey=2&key1=a&key2=b&key3=c%26d&key4=&authtype=1"
        "&keyformat=1&key1_bits=1&key2_bits=0&key3_bits=0&key4_bits=0&channel=5&mode=0&wpa_psk=&user=admin"
        "&pwd=secret",
        "");
    EXPECT_NE(got.find("ok"), std::string::npos) << got;
    // State returns a copy, so `s` has to be fetched again after every set.
    SimWifiState s = wifi.State(0);
    EXPECT_EQ(s.ssid, "My Home");
    EXPECT_EQ(s.security, TSimSecurity::Wep);
    // The index counts from 0 while the request numbers its keys from 1, so defkey=2 selects the
    // key sent as key3.
    EXPECT_EQ(s.wepKeyIndex, 2);
    // %26 is an ampersand. It must be decoded only after the query is split, or key3 would end at
    // "c" and a stray parameter "d" would follow.
    EXPECT_EQ(s.wepKeys[2], "c&d");
    EXPECT_EQ(s.wepBits[0], 1);
    // J3: WPA2-PSK with TKIP, then "Success" after the header block.
    got = Get("/cgi-bin/hi3510/param.cgi?cmd=setwirelessattr&-wf_ssid=Lab&-wf_enable=1&-wf_auth=3&-wf_key=k1"
              "&-wf_enc=0&-wf_mode=0");
    // Compared byte for byte, so a changed header, line end or body shows up here.
    EXPECT_EQ(got, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nSuccess\r\n");
    s = wifi.State(0);
    EXPECT_EQ(s.security, TSimSecurity::Wpa2);
    EXPECT_FALSE(s.aes);
    EXPECT_EQ(s.wpaKey, "k1");
    // G2: auth 2 with AES, the country kept as sent.
    Get("/cgi-bin/wireless.cgi?network=0&mode=1&country=5&channel=11&rate=3&ssid=G2net&auth=2&encry=3"
        "&wpakey=w&webkey_1=&webkey_2=&webkey_3=&webkey_4=");
    s = wifi.State(0);
    EXPECT_EQ(s.ssid, "G2net");
    // The G2 codes differ from J3's: auth=2 is WPA and encry=3 is AES here, while WPA2 would be
    // auth=5.
    EXPECT_EQ(s.security, TSimSecurity::Wpa);
    EXPECT_TRUE(s.aes);
    EXPECT_EQ(s.country, "5");
    EXPECT_EQ(s.channel, 11);
    // The alias renames the camera.
    Get("/set_alias.cgi?alias=Front%20door&user=admin&pwd=secret", "");
    // The handler sets the name before the answer goes out, so it can be read as soon as Get
    // returns.
    EXPECT_EQ(world.cameras[0].name, "Front door");
    // A restart: answered, then nothing until the camera is back.
    got = Get("/cgi-bin/reboot.cgi?loginuse=admin&loginpas=secret", "");
    EXPECT_EQ(got.rfind("HTTP/1.1 200 OK", 0), 0u) << got;
    // An account the page would accept still gets no bytes at all, not even a status line, while
    // the camera is down.
    EXPECT_EQ(Get("/cgi-bin/getwifi.cgi?"), "");
    // Restart sets the end of the silence a number of seconds ahead; the extra 100 ms carries the
    // wait past a one-second restart.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(Get("/cgi-bin/getwifi.cgi?").rfind("HTTP/1.0 200 OK", 0), 0u);
}

TEST_F(WifiPages, CommandsChangeAccessPointsAndHowRawPagesAnswer) {
    // Emptied first so that the access point added next gets index 0 in the scan page.
    Command({"wifi", "0", "ap", "clear"});
    Command({"wifi", "all", "ap", "add", "Cafe", "9", "wep"});
    EXPECT_EQ(Get("/cgi-bin/ser.cgi?").find("var access_points = \"1\";\r\nvar essid[0] = \"Cafe\";\r\n"
                                            "var enc[0] = \"WEP\";"),
              19u);
    Command({"wifi", "0", "ap", "remove", "Cafe"});
    EXPECT_NE(Get("/cgi-bin/ser.cgi?").find("access_points = \"0\""), std::string::npos);
    // Clearing the access points leaves the camera's own network setting alone.
    EXPECT_NE(Command({"wifi", "0", "show"}).find("SSID \"Office\""), std::string::npos);
    EXPECT_EQ(Command({"wifi", "7", "show"}), "wifi: no camera 7");

    struct Case {
        const char* answer;
        const char* starts;
        int headerLines;
    } cases[] = {{"version", "HTTP/1.1 200 OK\r\n", 0},
                 {"extraline", "HTTP/1.0 200 OK\r\n", 1},
                 {"garbage", "\x16\x03", -1},
                 {"close", "", -1},
                 {"normal", "HTTP/1.0 200 OK\r\n", 0}};
    // All rows ask the same page, whose usual answer has no header lines. "normal" follows
    // "close", so the last row also shows that a new answer command takes back the earlier one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Command({"wifi", "0", "answer", c.answer});
        std::string got = Get("/cgi-bin/getwifi.cgi?");
        EXPECT_EQ(got.rfind(c.starts, 0), 0u) << got;
        if (c.headerLines >= 0) {
            EXPECT_EQ(HeaderLines(got), c.headerLines) << got;
        }
    }
    // No command prints a key.
    Command({"wifi", "0", "answer", "normal"});
    EXPECT_EQ(Command({"wifi", "0", "show"}).find("office-key"), std::string::npos);
}

}  // namespace
