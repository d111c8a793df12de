#!/usr/bin/env python3
"""A stand-in for the maker's web services, for the tests only.

Serves the routes of a JSON file (read again for every request) on a free port of the given loopback
address, prints the port on its first line of output, and logs every request and every connection a
held answer saw closed to a JSON-lines file. Ends when its standard input closes or its lifetime is over.

A route: {"status": 200, "body": text | "body_hex": hex | "body_file": path, "headers": {...},
          "mode": "normal" | "nolength" | "silent" | "trickle" | "stall", "hold": seconds,
          "length": the length a trickle announces, "chunk": bytes it sends every 50 ms;
          a stall sends its body, announcing "length", and then nothing}
"""
import argparse
import json
import os
import select
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

log_lock = threading.Lock()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--lifetime", type=float, default=300.0)
    args = parser.parse_args()

    def write_log(entry):
        entry["time"] = time.time()
        with log_lock, open(args.log, "a") as f:
            f.write(json.dumps(entry) + "\n")

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def route(self):
            try:
                with open(args.routes) as f:
                    return json.load(f).get(self.path.split("?")[0])
            except (OSError, ValueError):
                return None

        def wait_for_close(self, seconds, trickle, chunk=1):
            end = time.time() + seconds
            sock = self.connection
            while time.time() < end:
                readable, _, _ = select.select([sock], [], [], 0.05)
                if readable:
                    try:
                        if sock.recv(4096) == b"":
                            return "client"
                    except OSError:
                        return "client"
                if trickle:
                    try:
                        sock.sendall(b"x" * chunk)
                    except OSError:
                        return "client"
            return "server"

        def answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            write_log({"event": "request", "method": self.command, "path": self.path,
                       "headers": [[k, v] for k, v in self.headers.items()], "body_hex": body.hex()})

            r = self.route()
            if r is None:
                r = {"status": 404, "body": "not here"}
            mode = r.get("mode", "normal")
            if mode == "silent":
                who = self.wait_for_close(r.get("hold", 20), False)
                write_log({"event": "closed", "path": self.path, "by": who})
                self.close_connection = True
                return

            if "body_file" in r:
                with open(r["body_file"], "rb") as f:
                    data = f.read()
            elif "body_hex" in r:
                data = bytes.fromhex(r["body_hex"])
            else:
                data = r.get("body", "").encode()

            self.send_response(r.get("status", 200))
            for k, v in r.get("headers", {}).items():
                self.send_header(k, v)
            self.send_header("Connection", "close")
            if mode == "trickle":
                self.send_header("Content-Length", str(r.get("length", 10 ** 9)))
                self.end_headers()
                who = self.wait_for_close(r.get("hold", 20), True, r.get("chunk", 1))
                write_log({"event": "closed", "path": self.path, "by": who})
            elif mode == "stall":
                self.send_header("Content-Length", str(r.get("length", len(data) * 2)))
                self.end_headers()
                self.wfile.write(data)
                self.wfile.flush()
                who = self.wait_for_close(r.get("hold", 20), False)
                write_log({"event": "closed", "path": self.path, "by": who})
            else:
                if mode != "nolength":
                    self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                try:
                    self.wfile.write(data)
                except OSError:
                    pass
            self.close_connection = True

        do_GET = answer
        do_POST = answer

    server = ThreadingHTTPServer((args.bind, 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)

    def watch_stdin():
        try:
            sys.stdin.read()
        finally:
            os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
