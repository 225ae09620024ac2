#!/usr/bin/env bash
# Makes a small stand-in sprite set: per cat a folder with a few clips of a drawn bird-like
# figure (each clip one action) and the sprite.json and engine.json that describe them.
# Usage: make_sprites.sh OUTDIR [CAT...]   (cats default to "isane emane")
set -euo pipefail

if [[ $# -lt 1 || -z "$1" ]]; then
    echo "usage: $(basename "$0") OUTDIR [CAT...]" >&2
    exit 2
fi
outdir=$1
shift
cats=("$@")
[[ ${#cats[@]} -gt 0 ]] || cats=(isane emane)

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [[ -f "$here/clip_codec.sh" ]]; then
    # shellcheck source=/dev/null
    source "$here/clip_codec.sh"
else
    CLIP_ENCODE_ARGS=(-c:v libvpx-vp9 -pix_fmt yuva420p -auto-alt-ref 0)
    CLIP_EXT=webm
fi
ext=${CLIP_EXT#.}

# Picture geometry in px; the ground line is row 84.
W=120 H=96 FOOT=84 FPS=12
palette=("40,140,160" "170,90,150" "90,150,60" "200,110,60")

# geq expressions of one picture; every argument may use the frame number N.
#   by: body centre row, hx: head centre column, f: facing sign, l1 l2: leg columns
figure() {
    local by=$1 hx=$2 f=$3 l1=$4 l2=$5 rgb=$6
    local hy="(($by)-16)"
    local body="lte(pow((X-60)/22,2)+pow((Y-($by))/15,2),1)"
    local head="lte(pow(X-($hx),2)+pow(Y-$hy,2),100)"
    local d="(($f)*(X-($hx))-8)"
    local beak="gt($d,0)*lt($d,10)*lt(abs(Y-$hy),(10-$d)/3)"
    local eye="lt(pow(X-($hx)-($f)*4,2)+pow(Y-$hy+3,2),4)"
    local leg="gt(lt(abs(X-($l1)),1.6)+lt(abs(X-($l2)),1.6),0)*gt(Y,$by)*lte(Y,$FOOT)"
    local r g b
    IFS=, read -r r g b <<<"$rgb"
    local pick="if($eye,%s,if($beak,%s,if(gt($body+$head,0),%s,if($leg,%s,0))))"
    # shellcheck disable=SC2059
    printf "geq=r='$pick':g='$pick':b='$pick':a='255*gt($eye+$beak+$body+$head+$leg,0)'" \
        15 240 "$r" 200 15 160 "$g" 120 15 40 "$b" 40
}

clip() {
    local folder=$1 name=$2 frames=$3 graph=$4
    ffmpeg -nostdin -hide_banner -loglevel error -y \
        -f lavfi -i "color=c=black@0:s=${W}x${H}:r=${FPS},format=rgba,${graph}" \
        -frames:v "$frames" "${CLIP_ENCODE_ARGS[@]}" "$folder/$name.$ext"
}

make_cat() {
    local cat=$1 rgb=$2
    local work="$outdir/.$cat.tmp.$$"
    rm -rf "$work"
    mkdir -p "$work"
    local swing="7*sin(2*PI*N/12)"
    clip "$work" walk 12 "$(figure "54+1.5*sin(2*PI*N/6)" 78 1 "60+$swing" "60-$swing" "$rgb")"
    clip "$work" turn 8 "$(figure 54 "78-36*N/7" "if(lt(N,4),1,-1)" 54 66 "$rgb")"
    clip "$work" sitdown 8 "$(figure "54+16*N/7" 78 1 54 66 "$rgb")"
    clip "$work" sit 10 "$(figure "70+0.8*sin(2*PI*N/10)" 78 1 54 66 "$rgb")"
    clip "$work" situp 8 "$(figure "70-16*N/7" 78 1 54 66 "$rgb")"

    cat >"$work/sprite.json" <<JSON
{
  "width": $W,
  "height": $H,
  "footRow": $FOOT,
  "pxPerPt": 2,
  "mirrorPx": 60,
  "clips": {
    "walk": {"hevc": "walk.$ext", "frames": 12, "fps": $FPS, "loop": true, "facing": "right",
             "restFrames": [0, 6], "joins": {"sitdown": {"joinOut": 11, "joinIn": 0}}},
    "turn": {"hevc": "turn.$ext", "frames": 8, "fps": $FPS, "facing": "right", "endsFacing": "left"},
    "sitdown": {"hevc": "sitdown.$ext", "frames": 8, "fps": $FPS},
    "sit": {"hevc": "sit.$ext", "frames": 10, "fps": $FPS, "loop": true, "restFrames": [0, 5]},
    "situp": {"hevc": "situp.$ext", "frames": 8, "fps": $FPS}
  },
  "joinsFrom": {
    "sitdown": {"sit": {"joinOut": 7, "joinIn": 0}},
    "sit": {"situp": {"joinOut": 9, "joinIn": 0}}
  },
  "stories": {"rest": ["sitdown", "sit", "situp"]}
}
JSON
    cat >"$work/engine.json" <<JSON
{
  "clips": {
    "walk": {"rootPx": [3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3], "alpha": "straight"},
    "turn": {"alpha": "straight"},
    "sitdown": {"alpha": "straight"},
    "sit": {"alpha": "straight"},
    "situp": {"alpha": "straight"}
  }
}
JSON
    # The finished folder replaces the old one whole.
    rm -rf "${outdir:?}/$cat"
    mv "$work" "$outdir/$cat"
}

mkdir -p "$outdir"
for i in "${!cats[@]}"; do
    make_cat "${cats[$i]}" "${palette[$((i % ${#palette[@]}))]}"
done
