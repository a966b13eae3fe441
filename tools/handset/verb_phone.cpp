// handset phone [operator TEXT|none | status FLAG on|off | missed N | voicemail N |
// idle-text TEXT|none | cell MCC MNC LAC CELL|none | broadcast TEXT]: the phone's radio and call
// state.
#include <cstdio>

#include "handset/host/phone_state.h"
#include "handset/host/serving_cell.h"
#include "handset/host/text.h"
#include "verbs.h"

namespace handset_tool {

namespace {

// Shows or changes one item of the phone's state per run: without arguments it prints the state,
// otherwise the first argument picks the form and the rest are its data. Each form checks its
// arguments before it calls a setter, so a usage error changes nothing. The operator and idle-text
// forms go through ParseText, where an empty optional stands for none. A refused argument ends in
// UsageError, a failed read or write in Failure.
int PrintPhoneState() {
    hs::phone::PhoneState state;
    std::string error;
    if (!hs::phone::ReadPhoneState(&state, &error)) return Failure("phone", error);
    // The quotes keep a stored text that reads none ("none") apart from no text at all (none).
    auto text = [](const std::optional<std::wstring>& t) {
        return t ? "\"" + hs::ToUtf8(*t) + "\"" : "none";
    };
    std::printf("operator %s\n", text(state.operatorName).c_str());
    size_t count = 0;
    const hs::phone::StatusFlag* flags = hs::phone::StatusFlags(&count);
    for (size_t i = 0; i < count; ++i)
        std::printf("status %s %s\n", flags[i].name, (state.status & flags[i].bit) ? "on" : "off");
    std::printf("missed %u\nvoicemail %u\nidle-text %s\n", state.missedCalls, state.voiceMails,
                text(state.idleText).c_str());
    // Read apart from the state above; having no cell prints none and is not a failure.
    const std::optional<hs::phone::ServingCell> cell = hs::phone::ReadServingCell();
    std::printf("cell %s\n", cell ? hs::phone::ServingCellText(*cell).c_str() : "none");
    return 0;
}

// TEXT or none.
bool ParseText(const std::string& arg, std::optional<std::wstring>* text, std::string* error) {
    // Taken before the text check, so the word none cannot itself be set as a text.
    if (arg == "none") {
        text->reset();
        return true;
    }
    *text = hs::FromUtf8(arg);
    // The text is already assigned when this returns false; callers may use it only on true.
    return hs::phone::ValidPhoneText(**text, error);
}

}  // namespace

int RunPhone(const Args& args) {
    if (args.empty()) return PrintPhoneState();
    const std::string& what = args[0];
    std::string error;
    if (what == "operator" || what == "idle-text") {
        if (args.size() != 2) return UsageError("phone", "expected " + what + " TEXT|none");
        std::optional<std::wstring> text;
        if (!ParseText(args[1], &text, &error)) return UsageError("phone", error);
        bool ok = what == "operator" ? hs::phone::SetOperatorName(text, &error)
                                     : hs::phone::SetIdleText(text, &error);
        return ok ? 0 : Failure("phone", error);
    }
    if (what == "status") {
        if (args.size() != 3) return UsageError("phone", "expected status FLAG on|off");
        std::optional<uint32_t> bit = hs::phone::ParseStatusFlag(args[1]);
        if (!bit) return UsageError("phone", "unknown status flag \"" + args[1] + "\" (see `handset phone`)");
        // Needed because the call below takes whatever is not "on" as off: "ON" would clear the
        // flag.
        if (args[2] != "on" && args[2] != "off")
            return UsageError("phone", "expected on or off, not \"" + args[2] + "\"");
        return hs::phone::SetStatusFlag(*bit, args[2] == "on", &error) ? 0 : Failure("phone", error);
    }
    if (what == "missed" || what == "voicemail") {
        int count = 0;
        // The size test comes first so that args[1] exists; the lower bound of 0 keeps the casts
        // to uint32_t exact.
        if (args.size() != 2 || !ParseInteger(args[1], 0, 99999, &count))
            return UsageError("phone", "expected " + what + " N (0 to 99999)");
        bool ok = what == "missed" ? hs::phone::SetMissedCalls(uint32_t(count), &error)
                                   : hs::phone::SetVoiceMails(uint32_t(count), &error);
        return ok ? 0 : Failure("phone", error);
    }
    if (what == "cell") {
        if (args.size() == 2 && args[1] == "none") {
            return hs::phone::SetServingCell(std::nullopt, &error) ? 0 : Failure("phone", error);
        }
        std::string text;
        for (size_t i = 1; i < args.size(); ++i) text += (i > 1 ? " " : "") + args[i];
        std::optional<hs::phone::ServingCell> cell = hs::phone::ParseServingCell(text);
        // The count matters besides the parse: one quoted argument "262 1 10 20" joins to the same
        // text as four, but gives a size of 2.
        if (args.size() != 5 || !cell) return UsageError("phone", "expected cell MCC MNC LAC CELL|none");
        return hs::phone::SetServingCell(cell, &error) ? 0 : Failure("phone", error);
    }
    if (what == "broadcast") {
        if (args.size() != 2) return UsageError("phone", "expected broadcast TEXT");
        std::wstring text = hs::FromUtf8(args[1]);
        // Checked directly, not by ParseText: here none is ordinary text to send.
        if (!hs::phone::ValidPhoneText(text, &error)) return UsageError("phone", error);
        return hs::phone::SendCellBroadcast(text, &error) ? 0 : Failure("phone", error);
    }
    return UsageError("phone", "unknown form \"" + what + "\"");
}

}  // namespace handset_tool
