// Numeric address texts of hosts and the direct TCP connection to a server
// whose port is known.
#ifndef KQ_SESSION_HOST_ADDRESS_H
#define KQ_SESSION_HOST_ADDRESS_H

#include <netdb.h>
#include <rpc/rpc.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "platform/rpc_runtime.h"

namespace kq {

struct ServerRecord;

// Error numbers of the address texts (getaddrinfo and socket numbering).
inline constexpr int kAddressNoMemory = 8;
inline constexpr int kAddressBadFlags = 10022;
inline constexpr int kAddressBadSocketType = 10044;
inline constexpr int kAddressBadFamily = 10047;
inline constexpr int kAddressBadService = 10109;
inline constexpr int kAddressUnknownName = 11001;
inline constexpr int kAddressTryAgain = 11002;
inline constexpr int kAddressFailed = 11003;
// Size of the host buffer of FormatNumericAddress.
inline constexpr std::size_t kNumericHostBufferSize = 1026;

// The text of a getaddrinfo or socket error number ("Unknown error" for
// numbers without a text of their own).
const char *GetAddrInfoErrorText(int code);
// The error number of the text table for a getaddrinfo result (EAI_...):
// 11002 for a temporary failure, 11003 for a lasting one, and so on; codes
// the table has no number for give -1 ("Unknown error").
int AddressErrorOfGetAddrInfo(int result);

// Writes the numeric text of the preferred address of host into buffer and
// returns 0; on failure writes the error text (cut to size - 1) and returns
// -1. Preferred: IPv4 outside 127/8, then IPv6 other than ::1 and fe80::/10,
// then IPv4 loopback, then ::1; link-local and other families never.
int GetHostAddressText(char *buffer, std::size_t size, const char *host);
// The same choice over addresses already resolved (as getaddrinfo lists them).
int ChooseHostAddressText(char *buffer, std::size_t size, const addrinfo *addresses);

// Numeric host text of an address (no port) into buffer; 0 or -1.
int FormatNumericAddress(const sockaddr *address, socklen_t length, char *buffer, std::size_t size);
// Stores the port (host order in, network order stored) in an IPv4 or IPv6
// address; other families are left alone.
void SetAddressPort(sockaddr *address, int family, uint16_t port);
// A new copy of an address (C heap, released with free), or null.
sockaddr *CopyAddress(const sockaddr *address, socklen_t length);

// A client for program and version on a direct TCP connection to the
// server record's host at port, or null (a time-out error when no address
// answered before the deadline). The handle closes its socket when
// destroyed.
CLIENT *ConnectByPort(const ServerRecord &server, uint32_t program, uint32_t version, uint16_t port,
                      const rpc::Deadline &deadline = {});

}  // namespace kq

#endif
