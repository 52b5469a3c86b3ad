/*
 * Holds the one shared user object and maps a level to rights and a name; an unknown level such as
 * 5 gets a guest's rights but shows as "5".
 */
#include "client/shell/current_user.h"

CCurrentUser g_CurrentUser;

bool LevelGrants(int level, int right) {
    switch (level) {
    case kLevelAdmin:
        return true;
    case kLevelUser:
        return right != 1 && right != kRightEMapEdit;
    default:
        return right == kRightLogin || right == kRightConfig;
    }
}

std::string LevelName(int level) {
    switch (level) {
    case kLevelAdmin:
        return "admin";
    case kLevelUser:
        return "user";
    case kLevelGuest:
        return "guest";
    default:
        return std::to_string(level);
    }
}
