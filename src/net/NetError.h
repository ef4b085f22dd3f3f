#pragma once
// A failure at the socket level: connecting, a reply that does not come in time, the
// peer closing the connection, or TLS. The message is the socket error text that the
// mail jobs put between the parentheses of their status lines.

#include "text/Error.h"

namespace qb::net {

class NetError : public qb::Error {
public:
    using qb::Error::Error;
};

}  // namespace qb::net
