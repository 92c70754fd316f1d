#!/usr/bin/env bash
# Random play: taps, strokes, the back key, background and foreground, clock
# jumps and resizes, from fixed seeds. The app must never crash or hang; an
# app that ends itself (back on the home screen, the exit button) is fine.
set -euo pipefail
BIN="$1"
WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK"
for seed in 1 2 3 4 5 6; do
  python3 - "$seed" > "$WORK/script-$seed.txt" <<'PY'
import random, sys
r = random.Random(int(sys.argv[1]))
print("wait 9500")
for _ in range(600):
    k = r.random()
    x, y = r.randrange(0, 1280), r.randrange(0, 720)
    if k < 0.45:
        print(f"tap {x} {y}")
    elif k < 0.6:
        print(f"down {x} {y}")
        for _ in range(r.randrange(1, 12)):
            print(f"move {r.randrange(0, 1280)} {r.randrange(0, 720)}")
            print("wait 33")
        print(f"up {r.randrange(0, 1280)} {r.randrange(0, 720)}")
    elif k < 0.605:
        print("key back")
    elif k < 0.66:
        print("deactivate")
        print(f"wait {r.randrange(0, 3000)}")
        print("activate")
    elif k < 0.68:
        print(f"clock +{r.choice([-3600000, 3600000 * 6, 3600000 * 12, 60000])}")
    elif k < 0.69:
        print(f"resize {r.choice([800, 1280, 2048, 2400])} {r.choice([480, 720, 1080, 1536])}")
    else:
        print(f"wait {r.randrange(0, 2500)}")
print("dump -")
PY
  if ! timeout 300 "$BIN" --headless --script "$WORK/script-$seed.txt" --data-dir "$WORK/data-$seed" \
      --clock 2026-12-23T18:58:00 --seed "$seed" >"$WORK/out-$seed" 2>"$WORK/err-$seed"; then
    echo "seed $seed failed (see $WORK/script-$seed.txt)"
    tail -20 "$WORK/err-$seed"
    exit 1
  fi
  grep -q "app ended at" "$WORK/out-$seed" && echo "seed $seed: $(grep 'app ended' "$WORK/out-$seed")" ||
    echo "seed $seed: played to the end"
done
