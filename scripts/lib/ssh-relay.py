#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The Linux side of the stand-in ssh.exe of the Windows tests (tests/fixtures/win32/ZsmStandInSsh.cpp):
# listens on 127.0.0.1 only, at a free port it writes to PORT_FILE, and for every connection reads the
# stand-in's arguments, checks that they end in "-- DESTINATION systemd-stdio-bridge", and runs the
# real ssh (SSH, normally the loopback sshd fixture's wrapper) with the same options towards HOST,
# relaying the connection to its standard input and output. ssh's standard error goes to LOG_FILE.
#
# Usage: ssh-relay.py PORT_FILE SSH HOST LOG_FILE      (ends on SIGTERM)
import os
import socket
import subprocess
import sys
import threading


def read_arguments(stream):
    count = int(stream.readline().strip())
    arguments = []
    for _ in range(count):
        length = b""
        while not length.endswith(b":"):
            byte = stream.read(1)
            if not byte:
                raise EOFError
            length += byte
        argument = stream.read(int(length[:-1]))
        if stream.read(1) != b"\n":
            raise ValueError("malformed argument")
        arguments.append(argument.decode())
    return arguments


def serve(connection, ssh, host, log):
    with connection:
        stream = connection.makefile("rb", buffering=0)
        try:
            arguments = read_arguments(stream)
        except (EOFError, ValueError):
            return
        if len(arguments) < 3 or arguments[-3] != "--" or arguments[-1] != "systemd-stdio-bridge":
            log.write(f"refused arguments: {arguments}\n".encode())
            log.flush()
            return
        process = subprocess.Popen([ssh] + arguments[:-2] + [host, "systemd-stdio-bridge"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)

        def upstream():
            try:
                while True:
                    data = connection.recv(65536)
                    if not data:
                        break
                    process.stdin.write(data)
                    process.stdin.flush()
            except OSError:
                pass
            try:
                process.stdin.close()
            except OSError:
                pass

        feeder = threading.Thread(target=upstream, daemon=True)
        feeder.start()
        try:
            while True:
                data = process.stdout.read1(65536)
                if not data:
                    break
                connection.sendall(data)
        except OSError:
            pass
        try:
            connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        process.kill()
        process.wait()


def main():
    port_file, ssh, host, log_file = sys.argv[1:5]
    log = open(log_file, "ab", buffering=0)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    with open(port_file + ".new", "w") as out:
        out.write(f"{listener.getsockname()[1]}\n")
    os.replace(port_file + ".new", port_file)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection, ssh, host, log), daemon=True).start()


if __name__ == "__main__":
    main()
