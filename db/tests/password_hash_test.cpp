/*
 * Checks that a hash takes just the password it was made from, and that stored texts of the wrong
 * shape are refused.
 */
#include "db/password_hash.h"

#include <gtest/gtest.h>

TEST(PasswordHash, VerifiesOnlyTheExactPassword) {
    std::string hash = HashPassword("Secret 1", 1000);
    ASSERT_EQ(hash.rfind("pbkdf2-sha256$1000$", 0), 0u);
    EXPECT_EQ(hash.find("Secret"), std::string::npos);
    EXPECT_TRUE(VerifyPassword("Secret 1", hash));
    EXPECT_FALSE(VerifyPassword("secret 1", hash));
    EXPECT_FALSE(VerifyPassword("", hash));
    // Salted: the same password hashes differently each time.
    EXPECT_NE(HashPassword("Secret 1", 1000), hash);
}

TEST(PasswordHash, MalformedStoredTextsNeverMatch) {
    // In order: an empty text, a bare password, bad hex, a zero count, a short hash and another
    // scheme.
    for (const char* stored : {"", "Secret 1", "pbkdf2-sha256$1000$zz$00", "pbkdf2-sha256$0$00$00",
                               "pbkdf2-sha256$1000$0011$0011", "md5$1$00$00"})
        EXPECT_FALSE(VerifyPassword("Secret 1", stored)) << stored;
}
