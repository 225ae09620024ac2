# The one place that says how sprite clips are encoded: VP9 with an alpha plane in WebM
# (bench/engine/CODECS.md has the measurements behind the choice). Source this file; it
# sets CLIP_ENCODE_ARGS (ffmpeg output options, after the inputs) and CLIP_EXT.
CLIP_ENCODE_ARGS=(-c:v libvpx-vp9 -pix_fmt yuva420p -b:v 0 -crf 24 -g 12 -keyint_min 12 -deadline good -cpu-used 2 -an)
CLIP_EXT=webm
