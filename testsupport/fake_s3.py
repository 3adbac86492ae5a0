#!/usr/bin/env python3
"""A small S3 service on loopback for the sync store's tests (path-style addressing only).

Every request's Signature Version 4 is checked with botocore's own signer, and its body
against x-amz-content-sha256. ListObjectsV2 pages by two. PUT honours If-None-Match: * and
If-Match. --skew runs the service's clock ahead (RequestTimeTooSkewed past 15 minutes);
--no-conditional-put answers conditional PUTs with 501 NotImplemented, as some services do;
--always-skewed finds every request's time wrong, whatever it says.
Objects live in memory; the port is written to --port-file once the socket listens.
"""
import argparse
import base64
import email.utils
import hashlib
import http.server
import socketserver
import sys
import threading
import time
import urllib.parse
from xml.sax.saxutils import escape

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.config import Config
from botocore.credentials import Credentials

PAGE = 2
MAX_SKEW = 15 * 60


class Store:
    def __init__(self, bucket):
        self.lock = threading.Lock()
        self.buckets = {bucket: {}}


def amz_seconds(text):
    return time.mktime(time.strptime(text, "%Y%m%dT%H%M%SZ")) - time.timezone


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeS3"

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s\n" % (self.command, fmt % args))

    def now(self):
        return time.time() + self.server.args.skew

    def date_time_string(self, timestamp=None):
        return email.utils.formatdate(self.now(), usegmt=True)

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def error(self, status, code, message=""):
        body = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>%s</Code><Message>%s</Message>"
                "<RequestId>1</RequestId></Error>" % (code, escape(message))).encode()
        self.reply(status, body, [("Content-Type", "application/xml")])

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def signature_fault(self, body):
        args = self.server.args
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("AWS4-HMAC-SHA256 "):
            return (403, "AccessDenied", "no signature")
        fields = dict(part.strip().split("=", 1) for part in auth[len("AWS4-HMAC-SHA256 "):].split(","))
        access, stamp, region, service, tail = fields["Credential"].split("/")
        if access != args.access_key:
            return (403, "InvalidAccessKeyId", "unknown access key")
        if region != args.region:
            return (400, "AuthorizationHeaderMalformed", "the region '%s' is wrong; expecting '%s'" % (region, args.region))
        amz_date = self.headers.get("x-amz-date", "")
        if args.always_skewed or abs(amz_seconds(amz_date) - self.now()) > MAX_SKEW:
            return (403, "RequestTimeTooSkewed", "The difference between the request time and the current time is too large.")
        if hashlib.sha256(body).hexdigest() != self.headers.get("x-amz-content-sha256"):
            return (400, "XAmzContentSHA256Mismatch", "the body does not match its hash")
        signed = fields["SignedHeaders"].split(";")
        headers = {name: self.headers.get(name, "") for name in signed}
        request = AWSRequest(method=self.command, url="http://" + self.headers["Host"] + self.path,
                             headers=headers, data=body)
        request.context["timestamp"] = amz_date
        request.context["client_config"] = Config(s3={"payload_signing_enabled": True})
        signer = S3SigV4Auth(Credentials(args.access_key, args.secret_key), service, region)
        canonical = signer.canonical_request(request)
        expected = signer.signature(signer.string_to_sign(request, canonical), request)
        if expected != fields["Signature"]:
            return (403, "SignatureDoesNotMatch", "the signature does not match")
        return None

    def handle_any(self):
        body = self.body()
        fault = self.signature_fault(body)
        if fault:
            return self.error(*fault)
        parts = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(parts.path)
        bucket, _, key = path.lstrip("/").partition("/")
        store = self.server.store
        with store.lock:
            objects = store.buckets.get(bucket)
            if objects is None:
                return self.error(404, "NoSuchBucket", "The specified bucket does not exist")
            if not key:
                if self.command == "GET":
                    return self.list(objects, urllib.parse.parse_qs(parts.query, keep_blank_values=True))
                return self.error(405, "MethodNotAllowed")
            return getattr(self, "object_" + self.command.lower())(objects, key, body)

    do_GET = do_HEAD = do_PUT = do_DELETE = handle_any

    def object_get(self, objects, key, body):
        found = objects.get(key)
        if found is None:
            return self.error(404, "NoSuchKey", "The specified key does not exist.")
        data, etag = found
        self.reply(200, data, [("ETag", etag), ("Content-Type", "application/octet-stream")])

    object_head = object_get

    def object_put(self, objects, key, body):
        none_match = self.headers.get("If-None-Match")
        match = self.headers.get("If-Match")
        if (none_match or match) and self.server.args.no_conditional_put:
            return self.error(501, "NotImplemented", "A header you provided implies functionality that is not implemented")
        found = objects.get(key)
        if none_match == "*" and found is not None:
            return self.error(412, "PreconditionFailed", "At least one of the pre-conditions you specified did not hold")
        if match is not None:
            if found is None:
                return self.error(404, "NoSuchKey", "The specified key does not exist.")
            if found[1] != match:
                return self.error(412, "PreconditionFailed", "At least one of the pre-conditions you specified did not hold")
        etag = '"%s"' % hashlib.md5(body).hexdigest()
        objects[key] = (body, etag)
        self.reply(200, b"", [("ETag", etag)])

    def object_delete(self, objects, key, body):
        objects.pop(key, None)
        self.reply(204)

    def list(self, objects, query):
        first = lambda name: query.get(name, [""])[0]
        if first("list-type") != "2":
            return self.error(400, "InvalidArgument", "only ListObjectsV2 is served")
        prefix, delimiter = first("prefix"), first("delimiter")
        items = {}
        for key, (data, etag) in objects.items():
            if not key.startswith(prefix):
                continue
            rest = key[len(prefix):]
            if delimiter and delimiter in rest:
                common = prefix + rest[: rest.index(delimiter) + len(delimiter)]
                items[common] = None
            else:
                items[key] = (len(data), etag)
        names = sorted(items)
        token = first("continuation-token")
        if token:
            after = base64.urlsafe_b64decode(token.encode()).decode()
            names = [name for name in names if name > after]
        page, rest = names[:PAGE], names[PAGE:]
        out = ["<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
               "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">",
               "<Prefix>%s</Prefix><KeyCount>%d</KeyCount><MaxKeys>%d</MaxKeys>" % (escape(prefix), len(page), PAGE),
               "<IsTruncated>%s</IsTruncated>" % ("true" if rest else "false")]
        if rest:
            out.append("<NextContinuationToken>%s</NextContinuationToken>"
                       % base64.urlsafe_b64encode(page[-1].encode()).decode())
        for name in page:
            if items[name] is None:
                out.append("<CommonPrefixes><Prefix>%s</Prefix></CommonPrefixes>" % escape(name))
            else:
                size, etag = items[name]
                out.append("<Contents><Key>%s</Key><ETag>%s</ETag><Size>%d</Size><StorageClass>STANDARD</StorageClass>"
                           "</Contents>" % (escape(name), escape(etag), size))
        out.append("</ListBucketResult>")
        self.reply(200, "".join(out).encode(), [("Content-Type", "application/xml")])


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--bucket", default="korvane")
    parser.add_argument("--region", default="us-east-1")
    parser.add_argument("--access-key", default="AKIDKORVANETEST")
    parser.add_argument("--secret-key", default="korvane/test+secret")
    parser.add_argument("--skew", type=int, default=0)
    parser.add_argument("--no-conditional-put", action="store_true")
    parser.add_argument("--always-skewed", action="store_true")
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.args = args
    server.store = Store(args.bucket)
    with open(args.port_file + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    import os
    os.rename(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
