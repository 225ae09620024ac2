# The one place that says how sprite clips are encoded: VP9 with an alpha plane in WebM
# (bench/engine/CODECS.md has the measurements behind the choice). Source this file; it
# sets CLIP_ENCODE_ARGS (ffmpeg output options, after the inputs) and CLIP_EXT, and
# SOUND_ENCODE_ARGS for the birds' sounds (AAC in an .m4a file).
# The bitexact flags and the dropped metadata keep two encodes of the same pictures byte
# for byte the same (the WebM muxer otherwise writes a random segment id).
CLIP_ENCODE_ARGS=(-c:v libvpx-vp9 -pix_fmt yuva420p -b:v 0 -crf 24 -g 12 -keyint_min 12 -deadline good -cpu-used 2 -an
                  -fflags +bitexact -flags:v +bitexact -map_metadata -1)
CLIP_EXT=webm
SOUND_ENCODE_ARGS=(-c:a aac -b:a 48k -fflags +bitexact -flags:a +bitexact -map_metadata -1)
