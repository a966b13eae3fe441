// handset batch FILE: the store verbs of a file, one a line, run as one commit of the phone store,
// so that every program watching the stores sees them as one change. Words are split at blanks;
// "double quotes" hold a word with blanks; lines that start with # and empty lines are skipped.
// The first verb that fails ends the batch, and nothing of it is kept.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "handset/host/phone_batch.h"
#include "verbs.h"

namespace handset_tool {

namespace {

struct StoreVerb {
    const char* name;
    int (*run)(const Args&);
};

// The verbs that change the phone store.
constexpr StoreVerb kStoreVerbs[] = {{"store", RunStore}, {"mail", RunMail}, {"msg", RunMsg},
                                     {"sms", RunSms},     {"mms", RunMms},   {"calendar", RunCalendar}};

bool SplitWords(const std::string& line, Args* words) {
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t' || c == '\r') && !quoted) {
            if (inWord) words->push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) words->push_back(word);
    return !quoted;
}

}  // namespace

int RunBatch(const Args& args) {
    if (args.size() != 1) return UsageError("batch", "expected batch FILE");
    std::ifstream file(args[0]);
    if (!file) return Failure("batch", "cannot read " + args[0]);
    std::vector<std::pair<int, Args>> lines;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        Args words;
        if (!SplitWords(line, &words))
            return UsageError("batch", args[0] + ":" + std::to_string(number) + ": a quote is not closed");
        if (words.empty() || words[0][0] == '#') continue;
        bool known = false;
        for (const StoreVerb& v : kStoreVerbs) known = known || words[0] == v.name;
        if (!known)
            return UsageError("batch",
                              args[0] + ":" + std::to_string(number) + ": \"" + words[0] +
                                  "\" is no verb of the stores (store, mail, msg, sms, mms, calendar)");
        lines.emplace_back(number, std::move(words));
    }
    int code = 0;
    std::string error;
    bool committed = hs::phone::RunAsOneCommit(
        [&] {
            for (const auto& [number, words] : lines) {
                for (const StoreVerb& v : kStoreVerbs) {
                    if (words[0] != v.name) continue;
                    code = v.run(Args(words.begin() + 1, words.end()));
                    if (code != 0) {
                        std::fprintf(stderr, "handset: batch: %s:%d failed; nothing was kept\n",
                                     args[0].c_str(), number);
                        return false;
                    }
                }
            }
            return true;
        },
        &error);
    if (code != 0) return code;
    return committed ? 0 : Failure("batch", error);
}

}  // namespace handset_tool
