// The DDNS requests as literal URLs, and every row of their answer tables.
#include <gtest/gtest.h>

#include "finder/ddns_requests.h"

TEST(DdnsUrls, LiteralRequests) {
    std::string url;
    // The arguments 902 and 1 come out as vertype and language. An empty password stays empty here
    // ("userpwd=&").
    ASSERT_TRUE(DdnsUpdateUrl("ddns.example", 808, "ab123", "", 902, 1, &url));
    EXPECT_EQ(url,
              "http://ddns.example:808/api/userip.aspx?username=ab123&userpwd=&vertype=902&language=1"
              "&dtype=0&tcpport=81&lanip=192.168.1.126");
    // The check goes to userip.asp, not userip.aspx, and takes no version or language, yet its URL
    // carries the same 902 and 1. An empty password is sent as an encoded space, "%20", unlike in
    // the update.
    ASSERT_TRUE(DdnsCheckUrl("10.0.0.9", 808, "ab123", "", &url));
    EXPECT_EQ(url,
              "http://10.0.0.9:808/api/userip.asp?username=ab123&userpwd=%20&vertype=902&language=1"
              "&dtype=0&tcpport=81&lanip=192.168.1.126");
    // Values are percent-encoded byte by byte: the space becomes %20, "&" %26, "=" %3D, "/" %2F,
    // and the three UTF-8 bytes of the last character %E5%AF%86. A raw "&" would end the username
    // and start another parameter.
    ASSERT_TRUE(DdnsCheckUrl("ddns.example", 8808, "a b&c", "p=w/\xE5\xAF\x86", &url));
    EXPECT_EQ(
        url,
        "http://ddns.example:8808/api/userip.asp?username=a%20b%26c&userpwd=p%3Dw%2F%E5%AF%86&vertype=902"
        "&language=1&dtype=0&tcpport=81&lanip=192.168.1.126");
    ASSERT_TRUE(DdnsOnlineUrl("user.ddns.example", 808, "ab123", &url));
    EXPECT_EQ(url, "http://user.ddns.example:808/func/getremote.asp?id=ab123");
    ASSERT_TRUE(DdnsAuthUrl("user.ddns.example", 808, "ab123", "pw", &url));
    EXPECT_EQ(url, "http://user.ddns.example:808/api/checkauth.asp?id=ab123&pwd=pw");
    // The first label is replaced by "user", whatever the account is. With no dot after the first
    // label there is no domain to keep, so the result is empty.
    EXPECT_EQ(DdnsQueryHost("http://ab123.ddns.example"), "user.ddns.example");
    EXPECT_EQ(DdnsQueryHost("http://ab123"), "");

    // Refused: CR, LF, NUL in values; hosts that are neither IPv4 nor a DNS name.
    EXPECT_FALSE(DdnsCheckUrl("ddns.example", 808, "a\r\nHost: x", "", &url));
    // The string still held the authorisation URL from above, so this proves that a refused
    // request clears its output.
    EXPECT_EQ(url, "");
    // The explicit length 3 keeps the NUL inside the string; built from the literal alone it would
    // stop at "p" and be accepted.
    EXPECT_FALSE(DdnsUpdateUrl("ddns.example", 808, "a", std::string("p\0w", 3), 902, 1, &url));
    for (const char* host : {"", "evil.example/x", "a b", "user@host", "1.2.3", "-x.example", "x..example"})
        EXPECT_FALSE(DdnsOnlineUrl(host, 808, "id", &url)) << host;
}

TEST(DdnsAnswers, CheckTable) {
    auto answer = [](int status, const std::string& body, THttpOutcome o = THttpOutcome::Answered) {
        THttpResult r;
        r.outcome = o;
        r.status = status;
        r.body = body;
        return r;
    };
    // The second row holds two codes, and expiry wins over the unknown id although it comes later
    // in the body. Codes are also found behind other text. A timeout or refusal means no
    // connection, while a bad answer, a 500 or an empty body means no answer.
    struct Case {
        THttpResult r;
        TDdnsCheck want;
    } cases[] = {
        {answer(200, "ERRIDS_SERVER_OVER"), TDdnsCheck::Expired},
        {answer(200, "x ERRIDS_SERVER_NOID ERRIDS_SERVER_OVER"), TDdnsCheck::Expired},
        {answer(200, "ERRIDS_SERVER_NOAUTH"), TDdnsCheck::NoAuth},
        {answer(200, "ERRIDS_SERVER_NOID"), TDdnsCheck::NoId},
        {answer(200, "ERRIDS_SERVER_ERR_IDDISABLE"), TDdnsCheck::Disabled},
        {answer(200, "OK 1.2.3.4"), TDdnsCheck::Passed},
        {answer(200, ""), TDdnsCheck::NoAnswer},
        {answer(500, "server error"), TDdnsCheck::NoAnswer},
        {answer(0, "", THttpOutcome::TimedOut), TDdnsCheck::CannotConnect},
        {answer(0, "", THttpOutcome::Refused), TDdnsCheck::CannotConnect},
        {answer(0, "", THttpOutcome::BadAnswer), TDdnsCheck::NoAnswer},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyDdnsCheck(c.r), c.want) << c.r.body << " " << c.r.status;

    // The body must equal "Update-OK" exactly, in case and length, and the status counts too: the
    // same text with a 500 is no update.
    EXPECT_TRUE(IsDdnsUpdated(answer(200, "Update-OK")));
    EXPECT_FALSE(IsDdnsUpdated(answer(200, "Update-OK\r\n")));
    EXPECT_FALSE(IsDdnsUpdated(answer(200, "update-ok")));
    EXPECT_FALSE(IsDdnsUpdated(answer(500, "Update-OK")));
    EXPECT_FALSE(IsDdnsUpdated(answer(0, "", THttpOutcome::TimedOut)));

    // The leading space belongs to the English text.
    EXPECT_EQ(DdnsCheckReason(TDdnsCheck::Expired, TFinderLang::ENU), " Account has expired");
    EXPECT_EQ(DdnsCheckReason(TDdnsCheck::NoAuth, TFinderLang::CHS), "没有权限");
    EXPECT_EQ(DdnsCheckReason(TDdnsCheck::NoId, TFinderLang::CHT), "帳號不存在");
    EXPECT_EQ(DdnsCheckReason(TDdnsCheck::Disabled, TFinderLang::ENU), " Account is forbiddened");
    // A failed request has its own reason, not the previous one.
    EXPECT_NE(DdnsCheckReason(TDdnsCheck::CannotConnect, TFinderLang::ENU), "");
    EXPECT_NE(DdnsCheckReason(TDdnsCheck::NoAnswer, TFinderLang::ENU), "");
}

// For the online answer a leading "1" is enough, whatever follows. After a "0" the rest must match
// as a whole, so one trailing space turns AskAuth into Unknown.
TEST(DdnsAnswers, OnlineAndAuthorisationTables) {
    struct O {
        const char* body;
        TDdnsOnline want;
    } online[] = {{"1", TDdnsOnline::Online},
                  {"1anything", TDdnsOnline::Online},
                  {"0IDS_SERVER_NOID", TDdnsOnline::NoId},
                  {"0IDS_SERVER_OFFLINE", TDdnsOnline::AskAuth},
                  {"0IDS_SERVER_OFFLINE ", TDdnsOnline::Unknown},
                  {"2IDS_SERVER_NOID", TDdnsOnline::Unknown},
                  {"", TDdnsOnline::CannotConnect}};
    for (const O& c : online) EXPECT_EQ(ClassifyDdnsOnline(c.body), c.want) << c.body;
    // A leading "1" wins even over an error code behind it. The wrong-password row shows that its
    // first character need not be "0", but the code after it must match to the end.
    struct A {
        const char* body;
        TDdnsAuth want;
    } auth[] = {{"1", TDdnsAuth::NotLoggedIn},
                {"1ERRIDS_SERVER_NOAUTH", TDdnsAuth::NotLoggedIn},
                {"0ERRIDS_SERVER_NOID", TDdnsAuth::NoId},
                {"xERRIDS_SERVER_NOAUTH", TDdnsAuth::WrongPassword},
                {"0ERRIDS_SERVER_NOAUTHx", TDdnsAuth::Unknown},
                {"", TDdnsAuth::CannotConnect}};
    for (const A& c : auth) EXPECT_EQ(ClassifyDdnsAuth(c.body), c.want) << c.body;
}
