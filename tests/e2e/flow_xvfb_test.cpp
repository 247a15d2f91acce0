// The magazine under a virtual X server.
