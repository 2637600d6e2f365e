# The writer kinds (sourced after common.sh). Each appends numbered records to CALLER in the
# current directory until the file "stop" appears, then writes the number of its next record into
# "written".
#   reopen  opens, appends one record in one write and closes, per record (as most BBS programs)
#   held    keeps the log open and appends each record in one write
#   two     appends each record in two writes, the second about a millisecond after the first
#   call    holds the log open for a call of 3 seconds, a record every 5 ms, then closes it for
#           half a second, and again
#   dosbox  DOSBox, headless, runs a batch that appends DOSBOX_RECORDS records with
#           ECHO ... >> CALLER (it seeks to the end and writes; it is not in append mode), then
#           ends by itself
# Between records the writers wait 0 to 3 ms (plus the start of `sleep`), or WRITER_GAP seconds.

# pause N: the wait after record N.
pause() {
  [ -z "${WRITER_GAP:-}" ] || { sleep "$WRITER_GAP"; return; }
  gap=$(($1 % 4))
  [ $gap -eq 0 ] || sleep 0.00$gap
}

# writer KIND [FIRST]: the writer of KIND (not dosbox), its first record numbered FIRST.
writer() {
  n=${2:-0}
  [ "$1" = held ] && exec 3>> CALLER
  while [ ! -e stop ]; do
    case $1 in
      reopen) write_record $n reopen >> CALLER ;;
      held) write_record $n held 3 ;;
      two)
        record_date $n
        # shellcheck disable=SC2059  # the formats are the record's
        {
          printf "$HEAD" $mm $dd $yy $n
          sleep 0.001
          printf "$TAIL\r\n" two
        } >> CALLER
        ;;
      call)
        exec 3>> CALLER
        end=$(($(date +%s%N) / 1000000 + 3000))
        while [ ! -e stop ] && [ $(($(date +%s%N) / 1000000)) -lt $end ]; do
          write_record $n call 3
          n=$((n + 1))
          sleep 0.005
        done
        exec 3>&-
        [ -e stop ] || sleep 0.5
        continue
        ;;
    esac
    n=$((n + 1))
    pause $n
  done
  echo $n > written
}

# dosbox_writer: DOSBox runs WRITER.BAT on its drive C:, the current directory; "dosbox.failed"
# when it fails or takes more than 5 minutes.
dosbox_writer() {
  HOME=$WORK SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 \
    dosbox -c "mount c $PWD" -c "c:" -c "WRITER.BAT" > dosbox.out 2>&1 || touch dosbox.failed
}

# The batch of the DOSBox writer, in WRITER.BAT.
dosbox_batch() {
  n=0
  {
    printf '@ECHO OFF\r\n'
    while [ $n -lt "$DOSBOX_RECORDS" ]; do
      record_date $n
      # shellcheck disable=SC2059  # the formats are the record's
      printf "ECHO $HEAD$TAIL>> CALLER\r\n" $mm $dd $yy $n dosbox
      n=$((n + 1))
    done
    printf 'EXIT\r\n'
  } > WRITER.BAT
}

# start_writer KIND [FIRST]: the writer in the background, its first record numbered FIRST
# (DOSBox's batch first).
start_writer() {
  rm -f stop written dosbox.failed
  if [ "$1" = dosbox ]; then
    dosbox_batch
    echo "$DOSBOX_RECORDS" > written
    dosbox_writer &
  else
    writer "$1" "${2:-0}" &
  fi
  writer_pid=$!
}

# writer_running: whether the writer is still writing (a DOSBox writer ends by itself).
writer_running() {
  kill -0 "$writer_pid" 2>/dev/null
}

# stop_writer: stops the writer and sets $written.
stop_writer() {
  touch stop
  wait "$writer_pid"
  written=$(cat written)
}
