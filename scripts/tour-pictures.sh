#!/usr/bin/env bash
# Compares the pictures the run command's headless tour takes (build/release/run/shots/) with the
# README pictures they stand for, byte for byte: the tour runs on a stepped clock, so a run that
# draws something else than the README shows is a change of the game that the README must follow.
#   scripts/tour-pictures.sh            compare; exit 1 and name each picture that differs
#   scripts/tour-pictures.sh --update   copy the tour's pictures over the README's
set -euo pipefail
cd "$(dirname "$0")/.."
shots=build/release/run/shots
# tour picture  README picture
pairs=(
    splash:boot-splash
    menu:boot-menu
    options:boot-options
    loading:mission-loading
    ingame:mission-ingame
    rooms:mission-rooms
    fight:mission-fight
    garage:mission-garage
    drive:mission-drive
    endlevel:mission-end-of-level
    menu-again:boot-menu
)
update=0
[ "${1:-}" = "--update" ] && update=1
differ=()
for pair in "${pairs[@]}"; do
    shot="$shots/${pair%%:*}.png"
    readme="docs/images/${pair#*:}.png"
    if [ ! -f "$shot" ]; then
        echo "tour-pictures: the tour took no picture $shot" >&2
        exit 1
    fi
    if [ "$update" -eq 1 ]; then
        # The main menu seen again must be the same picture as the first: only the first is copied.
        [ "${pair%%:*}" = menu-again ] || cp "$shot" "$readme"
    elif ! cmp -s "$shot" "$readme"; then
        differ+=("$shot differs from $readme")
    fi
done
if [ "$update" -eq 1 ]; then
    if ! cmp -s "$shots/menu-again.png" docs/images/boot-menu.png; then
        echo "tour-pictures: the main menu after the mission differs from the first one" >&2
        exit 1
    fi
    echo "The README's tour pictures are the tour's again"
    exit 0
fi
if [ ${#differ[@]} -ne 0 ]; then
    printf 'tour-pictures: %s\n' "${differ[@]}" >&2
    echo "tour-pictures: the tour no longer draws what the README shows: look at the pictures," \
        "then run scripts/tour-pictures.sh --update and commit them with the change" >&2
    exit 1
fi
echo "The tour's ${#pairs[@]} pictures are the README's"
