// The protocol version of the server the current call goes to, as the
// filters that depend on it read it.
#pragma once

#include <cstdint>

// The negotiated protocol version of the current session's current server;
// 8 when the thread has no current session.
int GetServerRPCVersion();

// Bound of the server-address text of the alert-registration records: 47 for
// servers of protocol version 19 or newer, else 16.
uint32_t GetClientAddressLimit();
