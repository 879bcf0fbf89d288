// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Texts that may carry a camera's password (a URL in an error, a library's log line) made fit
// to be shown: no scheme://user:password@, and no secret given, as it is or percent-encoded.

#include <string>
#include <vector>

namespace avicap {

std::string withoutSecrets(std::string text, const std::vector<std::string>& secrets = {});

// Every byte but RFC 3986's unreserved characters as %XX, so that ':' and '@' in a password
// stay its own inside a URL.
std::string percentEncoded(const std::string& text);

} // namespace avicap
