#pragma once

#include <string>

// A folder of this user's alone below the temporary folder ($TMPDIR, else /tmp):
// "ostrivane-<uid>", created 0700. An existing one is used only when it is a real folder (not a
// link), owned by this user and closed to others; otherwise the answer is empty.
std::string privateTemporaryFolder();
