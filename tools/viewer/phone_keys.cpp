/*
 * Turns key names into virtual-key codes and sends key presses and typed characters to the handset
 * through hs::user. TypeCharacter goes through PressKey for small letters, digits and the space
 * and injects the rest as characters.
 */
#include "phone_keys.h"

#include "handset/host/action_key.h"
#include "handset/host/user.h"
#include "handset/user.h"

namespace handset_viewer {

namespace {
struct NamedKey {
    std::string_view name;
    UINT virtualKey;
};
constexpr NamedKey kPhoneKeys[] = {
    {"up", VK_TUP},         {"down", VK_TDOWN},   {"left", VK_TLEFT},   {"right", VK_TRIGHT},
    {"action", VK_TACTION}, {"soft1", VK_TSOFT1}, {"soft2", VK_TSOFT2}, {"talk", VK_TTALK},
    {"end", VK_TEND},       {"home", VK_THOME},   {"back", VK_TBACK},
};
}  // namespace

bool PhoneKeyByName(std::string_view name, UINT* virtualKey) {
    for (const NamedKey& key : kPhoneKeys) {
        if (key.name == name) {
            *virtualKey = key.virtualKey;
            return true;
        }
    }
    // *virtualKey is left untouched for an unknown name.
    return false;
}

// Written out by hand: a key added to kPhoneKeys must be added here too.
const char* PhoneKeyNames() {
    return "up, down, left, right, action, soft1, soft2, talk, end, home, back";
}

bool PressKey(UINT virtualKey) {
    if (virtualKey == VK_TACTION) return hs::user::InjectActionKey();
    // When the key-down is refused, no key-up follows.
    if (!hs::user::InjectKey(virtualKey, true)) return false;
    return hs::user::InjectKey(virtualKey, false);
}

bool TypeCharacter(wchar_t character) {
    // The virtual-key code of a letter is its capital's ASCII code: 'a' is sent as 0x41.
    if (character >= L'a' && character <= L'z') return PressKey(UINT(character - L'a' + 'A'));
    if ((character >= L'0' && character <= L'9') || character == L' ') return PressKey(UINT(character));
    return hs::user::InjectChar(character);
}

}  // namespace handset_viewer
