#!/usr/bin/python3
"""GStreamer RTSP server for the rtspstream end-to-end tests.

Serves /stream (H.264 test picture, or H.265 when asked, optionally with G.711 audio) on a free loopback
port and prints "PORT <n>" once it listens. Authorisation: none, basic or digest.
"""
import argparse
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--auth", default="none", choices=["none", "basic", "digest"])
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--audio", default="none", choices=["none", "pcmu", "pcma"])
    parser.add_argument("--size", default="320x240")
    parser.add_argument("--rate", type=int, default=25)
    parser.add_argument("--codec", default="h264", choices=["h264", "h265"])
    parser.add_argument("--bitrate", type=int, default=512, help="kbit/s")
    args = parser.parse_args()

    Gst.init(None)
    width, height = args.size.split("x")
    source = ("videotestsrc is-live=true pattern=ball ! video/x-raw,width=%s,height=%s,framerate=%d/1 ! "
              % (width, height, args.rate))
    if args.codec == "h264":
        video = source + ("x264enc tune=zerolatency speed-preset=ultrafast key-int-max=%d bitrate=%d ! "
                          "video/x-h264,profile=baseline ! rtph264pay name=pay0 pt=96 config-interval=-1"
                          % (args.rate, args.bitrate))
    else:
        video = source + ("x265enc tune=zerolatency speed-preset=ultrafast key-int-max=%d bitrate=%d ! "
                          "rtph265pay name=pay0 pt=96 config-interval=-1" % (args.rate, args.bitrate))
    launch = "( " + video
    if args.audio != "none":
        encoder, payloader, pt = (("mulawenc", "rtppcmupay", 0) if args.audio == "pcmu"
                                  else ("alawenc", "rtppcmapay", 8))
        launch += (" audiotestsrc is-live=true wave=sine ! audio/x-raw,rate=8000,channels=1 ! %s ! "
                   "%s name=pay1 pt=%d" % (encoder, payloader, pt))
    launch += " )"

    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(launch)
    factory.set_shared(True)
    factory.set_protocols(GstRtsp.RTSPLowerTrans.TCP)

    if args.auth != "none":
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "user")
        if args.auth == "basic":
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
            auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
        else:
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
            auth.add_digest(args.user, args.password, token)
        server.set_auth(auth)
        permissions = GstRtspServer.RTSPPermissions()
        permissions.add_role_from_structure(Gst.Structure.new_from_string(
            "user, media.factory.access=(boolean)true, media.factory.construct=(boolean)true"))
        factory.set_permissions(permissions)

    server.get_mount_points().add_factory("/stream", factory)
    if server.attach(None) == 0:
        print("attach failed", file=sys.stderr)
        return 1
    print("PORT %d" % server.get_bound_port(), flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
