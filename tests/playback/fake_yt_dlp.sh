#!/bin/sh
# Stands in for yt-dlp in the trailer tests. Appends its arguments to $FAKE_YTDLP_LOG (one line per
# run) and answers by mode: $FAKE_YTDLP_FIRST for the run with the first client list
# ("player_client=android,mweb"), $FAKE_YTDLP_SECOND for any other run.
#   hls      two HLS streams, three muxed ones and a video-only and an audio-only stream
#   muxed    three muxed streams (bitrates 300, 900 and 600 kbit/s)
#   neither  one video-only and one audio-only stream
#   garbage  text that is not JSON
#   fail     an error message and exit status 1
#   hang     no answer for a minute
echo "$*" >> "${FAKE_YTDLP_LOG:-/dev/null}"
case "$*" in
  *player_client=android,mweb*) mode="${FAKE_YTDLP_FIRST:-hls}" ;;
  *) mode="${FAKE_YTDLP_SECOND:-hls}" ;;
esac
case "$mode" in
  hls)
    cat <<'JSON'
{"id":"x","formats":[
 {"url":"https://hls.example/a.m3u8","protocol":"m3u8_native","vcodec":"avc1","acodec":"mp4a","tbr":800},
 {"url":"https://mux.example/1.mp4","protocol":"https","vcodec":"avc1","acodec":"mp4a","tbr":500,"ext":"mp4"},
 {"url":"https://mux.example/2.mp4","protocol":"https","vcodec":"avc1","acodec":"mp4a","tbr":700,"ext":"mp4"},
 {"url":"https://hls.example/b.m3u8","protocol":"m3u8_native","vcodec":"avc1","acodec":"mp4a","tbr":1600},
 {"url":"https://mux.example/3.webm","protocol":"https","vcodec":"vp9","acodec":"opus","tbr":600,"ext":"webm"},
 {"url":"https://v.example/v.mp4","protocol":"https","vcodec":"avc1","acodec":"none","tbr":2000},
 {"url":"https://a.example/a.m4a","protocol":"https","vcodec":"none","acodec":"mp4a","tbr":128}
]}
JSON
    ;;
  muxed)
    cat <<'JSON'
{"id":"x","formats":[
 {"url":"https://mux.example/low.mp4","protocol":"https","vcodec":"avc1","acodec":"mp4a","tbr":300,"ext":"mp4"},
 {"url":"https://mux.example/high.mp4","protocol":"https","vcodec":"avc1","acodec":"mp4a","tbr":900,"ext":"mp4"},
 {"url":"https://mux.example/mid.mp4","protocol":"https","vcodec":"avc1","acodec":"mp4a","tbr":600,"ext":"mp4"}
]}
JSON
    ;;
  neither)
    echo '{"id":"x","formats":[{"url":"https://v.example/v.mp4","protocol":"https","vcodec":"avc1","acodec":"none"},{"url":"https://a.example/a.m4a","protocol":"https","vcodec":"none","acodec":"mp4a"}]}'
    ;;
  garbage)
    echo 'this is not json {'
    ;;
  fail)
    echo "ERROR: [youtube] x: Video unavailable" >&2
    exit 1
    ;;
  hang)
    exec sleep 60
    ;;
esac
