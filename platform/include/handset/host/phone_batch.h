// Changes of the phone store made as one commit: everything `changes` writes to the store on this
// thread (messages, folders, stores, appointments) joins one write transaction, which commits
// when it answers true, so that every subscriber of the change feed sees one batch.
#pragma once

#include <functional>
#include <string>

namespace hs::phone {

// False, with nothing kept, when `changes` answers false or a change or the commit fails.
bool RunAsOneCommit(const std::function<bool()>& changes, std::string* error);

}  // namespace hs::phone
