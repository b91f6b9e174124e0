// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one error type this program raises: it carries the message text shown to the user.

#include <stdexcept>
#include <string>

namespace zelkor {

class TZelkorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zelkor
