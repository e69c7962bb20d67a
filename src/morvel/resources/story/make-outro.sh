#!/bin/bash
# Draws the story's outro movie: the program's name in Montserrat fading in and out on a dark
# ground over a short chord. Writes outro_ostrelbranding_1080.mp4 beside this script, or into
# the folder given as first argument. Bit-exact flags and one thread per encoder, so a rerun
# gives the same bytes with the same ffmpeg.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out_dir=${1:-$here}
font="$here/../fonts/Montserrat-Bold.ttf"
[ -f "$font" ] || { echo "font missing: $font"; exit 1; }

seconds=3
# Text opacity: up over the first 0.8 s, full until 2.2 s, down to nothing at 3 s.
alpha="if(lt(t,0.8),t/0.8,if(lt(t,2.2),1,max(0,(3-t)/0.8)))"
# A C major chord (C4 E4 G4) that fades in and out with the text. It ends a story whose sound
# is the soundtrack at full level over the clips' own sound at 0.3, so it is made as loud as
# a programme mixed to the broadcast loudness of -23 LUFS (about -26 dB RMS a channel): about
# as loud as such a mix, never a blast after it.
chord="(sin(2*PI*261.63*t)+sin(2*PI*329.63*t)+sin(2*PI*392.00*t))/21*min(1,t/0.3)*min(1,max(0,(3-t)/0.6))"

ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "color=c=0x14161b:s=1920x1080:r=30:d=${seconds}" \
  -f lavfi -i "aevalsrc='${chord}|${chord}':s=48000:d=${seconds}" \
  -filter_complex "[0:v]drawtext=fontfile='${font}':text='KORVANE OSTREL MORVEL':fontsize=96:fontcolor=white:alpha='${alpha}':x=(w-text_w)/2:y=(h-text_h)/2,format=yuv420p[v]" \
  -map '[v]' -map 1:a \
  -c:v libx264 -preset medium -crf 23 -threads 1 -x264-params threads=1 -profile:v high -pix_fmt yuv420p \
  -c:a aac -b:a 128k -ar 48000 -threads:a 1 \
  -fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1 \
  -movflags +faststart \
  "$out_dir/outro_ostrelbranding_1080.mp4"

# The story strip's outro tile: the frame at 1.5 s (the name at full strength), 72 px high.
ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 -ss 1.5 \
  -i "$out_dir/outro_ostrelbranding_1080.mp4" -frames:v 1 \
  -vf "scale=-2:72:flags=bicubic" -fflags +bitexact -flags +bitexact -map_metadata -1 \
  "$out_dir/ic_mystory_outro_ostrel_small.png"
