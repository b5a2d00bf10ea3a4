#!/usr/bin/env bash
# --record=PATH: each run appends one JSON object per chosen disk and line,
# which python3's json reads whatever bytes the disks' names hold: the
# machine, the disk, the plan, each sweep and the outcome, and the same
# record id nowhere else. --certificate=DIR: a PDF of each erased disk,
# named by its record id and serial, which pdftotext reads back; none for a
# disk the run did not erase.
source "$(dirname "$0")/lib/harness.sh" "$1"

for tool in python3 pdftotext; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

odd=$'b\xff,\x01.img'
e2e_image a.img $((1024 * 1024))
e2e_image "$odd" $((512 * 1024))
mkdir "$E2E_WORK/certificates"
status=$(e2e_run_without_terminal --unattended --passes 2 --record records.jsonl \
  --certificate=certificates a.img,fail-write=5,hidden=64 "--disk=$odd")
[ "$status" = 3 ] || e2e_fail "exit status $status, expected 3: $(cat "$E2E_WORK/stderr")"
e2e_expect_stderr_line "kehrwerk: the record of the run was appended to records.jsonl"
cp "$E2E_WORK/stderr" "$E2E_WORK/first.stderr"
# A second run appends its own.
status=$(e2e_run_without_terminal --unattended --passes=1 --record=records.jsonl a.img)
[ "$status" = 0 ] || e2e_fail "second run: exit status $status, expected 0"

python3 - "$E2E_WORK/records.jsonl" <<'PYTHON' || e2e_fail "the record does not hold what the runs did"
import json, sys
raw = open(sys.argv[1], "rb").read()
lines = raw.decode("utf-8").split("\n")
assert lines[-1] == "", "the record does not end with a line feed"
records = [json.loads(line) for line in lines[:-1]]
assert len(records) == 3, len(records)
first, odd, second = records
ids = [r["record_id"] for r in records]
assert len(set(ids)) == 3, ids
for r in records:
    assert r["version"] == 1 and r["program"] == "kehrwerk 1.0", r
    assert r["clock"] in ("synchronised", "unchecked"), r["clock"]
    assert r["start"].endswith("Z") and r["start"] <= r["end"], r
    assert r["machine"]["boot_id"], r["machine"]
    assert r["sanitize"] is None
assert first["disk"]["path"] == "a.img" and first["disk"]["bus"] == "image", first["disk"]
assert first["disk"]["sectors"] == 2048 - 64 and first["disk"]["hidden_sectors"] == 64
assert first["disk"]["hidden_by"] == "HPA"
assert first["plan"] == {"passes": 2, "unverified": 1, "verify": 1,
                         "patterns": ["ones", "zeros"]}, first["plan"]
ops = [(s["operation"], s["pass"], s["pattern"]) for s in first["sweeps"]]
assert ops == [("write", 1, "ones"), ("write", 2, "zeros"), ("verify", 2, "zeros")], ops
for s in first["sweeps"]:
    assert s["complete"] and s["bytes"] == (2048 - 64) * 512, s
    assert s["start"] <= s["end"] and s["seconds"] >= 0 and s["megabytes_per_second"] >= 0, s
# The block whose writes failed reads back wrong, too.
assert [s["errors"] for s in first["sweeps"]] == [1, 1, 1], first["sweeps"]
out = first["outcome"]
assert out["result"] == "complete with errors" and out["errors"] == 3, out
assert out["first_error"] == 0 and out["last_error"] == 0 and out["sectors_left"] == 64, out
assert first["exit_status"] == 3
# The odd name's bytes: the invalid one as U+FFFD, the control one kept.
assert odd["disk"]["path"] == "b\ufffd,\x01.img", odd["disk"]["path"]
assert odd["outcome"]["result"] == "complete" and odd["outcome"]["first_error"] is None
assert second["plan"]["patterns"] == ["zeros"] and second["exit_status"] == 0
assert [s["operation"] for s in second["sweeps"]] == ["write", "verify"], second["sweeps"]
PYTHON
for image in a.img "$odd"; do
  e2e_all_zero "$E2E_WORK/$image" || e2e_fail "$image is not all zeros"
done

# A certificate of each disk of the first run, under its record id.
mapfile -t ids < <(python3 -c 'import json, sys
for line in open(sys.argv[1], encoding="utf-8"): print(json.loads(line)["record_id"])' \
  "$E2E_WORK/records.jsonl")
[ "$(ls "$E2E_WORK/certificates" | wc -l)" = 2 ] || e2e_fail "not two certificates: $(ls "$E2E_WORK/certificates")"
for i in 0 1; do
  pdf="$E2E_WORK/certificates/${ids[i]}_no-serial.pdf"
  [ -f "$pdf" ] || e2e_fail "no certificate named ${ids[i]}_no-serial.pdf: $(ls "$E2E_WORK/certificates")"
  written="kehrwerk: the certificate of $([ "$i" = 0 ] && echo a.img || echo 'b\xFF,\x01.img') was written to certificates/${ids[i]}_no-serial.pdf"
  grep -qxF -- "$written" "$E2E_WORK/first.stderr" || e2e_fail "standard error has no line «$written»"
  text=$(pdftotext -layout "$pdf" -)
  for line in "Löschzertifikat" "Record-ID +${ids[i]}" "Programm +Kehrwerk 1.0" "Hostname +$(hostname)" \
    "Firmware +IMAGE" "Überschreibvorgänge +2: FFh, 00h" \
    "Prüfung +1-mal Lesen und Vergleichen nach dem letzten Vorgang" \
    "Beginn +[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} UTC" "Ende +[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} UTC" \
    "Bediener: Name, Unterschrift +Ort, Datum" "Zeuge: Name, Unterschrift +Ort, Datum"; do
    grep -qE "^$line" <<<"$text" || e2e_fail "certificate $i has no line «$line»: $text"
  done
done
text=$(pdftotext -layout "$E2E_WORK/certificates/${ids[0]}_no-serial.pdf" -)
for line in "Gerät +a.img" "Größe +1.984 Sektoren zu 512 Bytes" "Verborgene Sektoren +64 \(HPA\), nicht gelöscht" \
  "Ergebnis +gelöscht, mit Fehlern" "Gefundene Fehler +3" "Erster / letzter Fehler +LBA 0 / LBA 0" \
  "Nicht gelöschte Sektoren +64"; do
  grep -qE "^$line" <<<"$text" || e2e_fail "the first certificate has no line «$line»: $text"
done
text=$(pdftotext -layout "$E2E_WORK/certificates/${ids[1]}_no-serial.pdf" -)
for line in "Gerät +b\?,\?.img" "Ergebnis +vollständig gelöscht, ohne Fehler" "Verborgene Sektoren +keine"; do
  grep -qE "^$line" <<<"$text" || e2e_fail "the second certificate has no line «$line»: $text"
done

# A run that erases nothing leaves no certificate.
rm -rf "$E2E_WORK/certificates"/*
status=$(e2e_run_without_terminal --unattended --certificate=certificates a.img missing.img)
[ "$status" = 6 ] || e2e_fail "exit status $status, expected 6"
[ -z "$(ls "$E2E_WORK/certificates")" ] || e2e_fail "a certificate of a run that did not erase"
echo "passed"
