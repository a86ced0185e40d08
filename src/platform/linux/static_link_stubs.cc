// Linked only with the static libdbus. Its server side can take listening
// sockets handed over by the service manager; that code refers to two
// functions of libsystemd, which has no static archive. This helper is only
// ever a bus client and never listens, so no socket is ever handed over.
extern "C" {
int sd_listen_fds(int) { return 0; }
int sd_is_socket(int, int, int, int) { return 0; }
}
