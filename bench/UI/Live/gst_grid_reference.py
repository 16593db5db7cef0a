#!/usr/bin/python3
"""Reference for the live-grid benchmark: the same tiles done by a GStreamer pipeline.

One chain per tile into its own X window of the tile's size:
  rtspsrc protocols=tcp ! rtph264depay ! avdec_h264 max-threads=1 ! videoscale
  ! video/x-raw,width=W,height=H ! videoconvert ! ximagesink
After --warmup seconds it reads the frames the sinks have shown and this process's CPU
time, again after --seconds more, and prints one line:
  RESULT frames=<shown in the window> cpu=<user+sys seconds in the window>
preceded by one line per sink over the same window:
  TILE shown=<rendered> dropped=<dropped by the sink as late>
"""
import argparse
import resource
import sys

import gi

gi.require_version("Gst", "1.0")
from gi.repository import GLib, Gst  # noqa: E402


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--url", required=True)
    parser.add_argument("--tiles", type=int, default=6)
    parser.add_argument("--width", type=int, default=640)
    parser.add_argument("--height", type=int, default=360)
    parser.add_argument("--warmup", type=float, default=3)
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()

    Gst.init(None)
    chain = ("rtspsrc location={url} protocols=tcp ! rtph264depay ! avdec_h264 max-threads=1 ! videoscale "
             "! video/x-raw,width={width},height={height} ! videoconvert ! ximagesink name=sink{index}")
    description = " ".join(chain.format(index=i, **vars(args)) for i in range(args.tiles))
    pipeline = Gst.parse_launch(description)
    sinks = [pipeline.get_by_name("sink%d" % i) for i in range(args.tiles)]
    loop = GLib.MainLoop()
    outcome = {"status": 0}

    def counts(field):
        return [sink.get_property("stats").get_value(field) for sink in sinks]

    def shown():
        return sum(counts("rendered"))

    def on_message(_bus, message):
        if message.type == Gst.MessageType.ERROR:
            error, _debug = message.parse_error()
            print("ERROR %s (%s)" % (error.message, _debug), flush=True)
            outcome["status"] = 1
            loop.quit()

    start = {}

    def begin():
        start["frames"] = shown()
        start["rendered"] = counts("rendered")
        start["dropped"] = counts("dropped")
        start["cpu"] = cpu_seconds()
        GLib.timeout_add(int(args.seconds * 1000), finish)
        return False

    def finish():
        cpu = cpu_seconds() - start["cpu"]
        for rendered, dropped, rendered0, dropped0 in zip(counts("rendered"), counts("dropped"), start["rendered"],
                                                          start["dropped"]):
            print("TILE shown=%d dropped=%d" % (rendered - rendered0, dropped - dropped0), flush=True)
        print("RESULT frames=%d cpu=%.6f" % (shown() - start["frames"], cpu), flush=True)
        loop.quit()
        return False

    bus = pipeline.get_bus()
    bus.add_signal_watch()
    bus.connect("message", on_message)
    pipeline.set_state(Gst.State.PLAYING)
    GLib.timeout_add(int(args.warmup * 1000), begin)
    loop.run()
    pipeline.set_state(Gst.State.NULL)
    return outcome["status"]


if __name__ == "__main__":
    sys.exit(main())
