/* A caller of the library: uses only the public header.
 *
 * Starts a session, checks that the server on 127.0.0.1 port $KQTCPPORT
 * answers, and ends the session. No library call reaches a server yet, so the
 * check is the null procedure (procedure 0) of the administration program,
 * spoken in ONC RPC over TCP by hand; it grows into library calls as they
 * come. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <kqapi.h>

enum { ADMIN_PROGRAM = 390600, NEWEST_VERSION = 20, NULL_PROCEDURE = 0 };

static void print_statuses(const char *call, const KQStatusList *status)
{
    for (unsigned int i = 0; i < status->numItems; ++i)
        printf("  %s status: type %u, number %d, %s\n", call, status->items[i].messageType,
               status->items[i].messageNum,
               status->items[i].messageText ? status->items[i].messageText : "");
}

static void put_word(unsigned char *at, uint32_t value)
{
    uint32_t big_endian = htonl(value);
    memcpy(at, &big_endian, 4);
}

static uint32_t get_word(const unsigned char *at)
{
    uint32_t big_endian;
    memcpy(&big_endian, at, 4);
    return ntohl(big_endian);
}

static int read_fully(int fd, unsigned char *buffer, size_t length)
{
    while (length > 0) {
        ssize_t got = recv(fd, buffer, length, 0);
        if (got <= 0)
            return -1;
        buffer += got;
        length -= (size_t)got;
    }
    return 0;
}

/* Sends a null call and reads the reply. Returns the accept status (0 =
 * success), or -1 when the server cannot be reached or the reply is no
 * accepted reply to this call. */
static int null_call(unsigned short port)
{
    const uint32_t xid = (uint32_t)getpid();
    /* Record mark, then the call: xid, CALL, RPC version 2, program, version,
     * procedure, and empty credential and verifier (AUTH_NONE). */
    uint32_t call[] = {0x80000000u | 40, xid, 0, 2, ADMIN_PROGRAM, NEWEST_VERSION, NULL_PROCEDURE, 0, 0, 0, 0};
    unsigned char request[sizeof call];
    for (size_t i = 0; i < sizeof call / 4; ++i)
        put_word(request + 4 * i, call[i]);

    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int result = -1;
    unsigned char reply[28];
    if (connect(fd, (struct sockaddr *)&address, sizeof address) == 0 &&
        send(fd, request, sizeof request, MSG_NOSIGNAL) == (ssize_t)sizeof request &&
        read_fully(fd, reply, 4) == 0 && (get_word(reply) & 0x7FFFFFFFu) >= 24 &&
        read_fully(fd, reply + 4, 24) == 0) {
        /* xid, REPLY, MSG_ACCEPTED, verifier flavor and length, accept status */
        if (get_word(reply + 4) == xid && get_word(reply + 8) == 1 && get_word(reply + 12) == 0)
            result = (int)get_word(reply + 24);
    }
    close(fd);
    return result;
}

int main(void)
{
    KQControlStruct control;
    KQStatusList status = {0, NULL};
    memset(&control, 0, sizeof control);

    int result = KQInitialization(&control, &status);
    printf("KQInitialization returned %d\n", result);
    print_statuses("KQInitialization", &status);
    FreeKQStatusList(&status, 0);
    if (result > 1)
        return 1;

    const char *port_text = getenv("KQTCPPORT");
    long port = port_text ? strtol(port_text, NULL, 10) : 0;
    int exit_code = 0;
    if (port <= 0 || port > 65535) {
        printf("KQTCPPORT names no server port; nothing to reach\n");
    } else {
        int accept_status = null_call((unsigned short)port);
        printf("null call to program %d version %d on 127.0.0.1 port %ld: %s (accept status %d)\n",
               ADMIN_PROGRAM, NEWEST_VERSION, port, accept_status == 0 ? "answered" : "failed", accept_status);
        exit_code = accept_status == 0 ? 0 : 1;
    }

    result = KQTermination(&control, &status);
    printf("KQTermination returned %d\n", result);
    print_statuses("KQTermination", &status);
    FreeKQStatusList(&status, 0);
    return exit_code;
}
