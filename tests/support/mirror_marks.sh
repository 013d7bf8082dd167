# shellcheck shell=bash
# The table of mirror marks (tests/mirror_marks.tsv), for the scripts that
# run it through a shell's refresh: source this file, then
#   mark_rows CALLBACK   calls CALLBACK with the columns of each row, the
#                        texts written out (see mark_text), the cmd
#                        wrapper's "=" replaced by the column it stands for
mirror_marks=$(dirname "${BASH_SOURCE[0]}")/../mirror_marks.tsv

# mark_text TEXT: TEXT with each <C*N> written out as N characters C
mark_text() {
    local text=$1 out='' run
    while [[ $text =~ ^([^\<]*)\<(.)\*([0-9]+)\>(.*)$ ]]; do
        printf -v run '%*s' "${BASH_REMATCH[3]}" ''
        out+=${BASH_REMATCH[1]}${run// /${BASH_REMATCH[2]}}
        text=${BASH_REMATCH[4]}
    done
    printf '%s' "$out$text"
}

# CALLBACK NAME STAMP VALUE PLOVIK MARK MIRRORED AFTER MARK-AFTER CMD-AFTER CMD-MARK-AFTER
mark_rows() {
    # names of their own, which the callback's caller does not use
    local m_name m_stamp m_value m_plovik m_mark m_mirrored m_after m_mark_after m_cmd m_cmd_mark
    while IFS=$'\t' read -r m_name m_stamp m_value m_plovik m_mark m_mirrored m_after m_mark_after m_cmd m_cmd_mark; do
        case $m_name in '' | '#'*) continue ;; esac
        [ "$m_cmd" = = ] && m_cmd=$m_after
        [ "$m_cmd_mark" = = ] && m_cmd_mark=$m_mark_after
        "$1" "$m_name" "$m_stamp" "$m_value" "$(mark_text "$m_plovik")" "$(mark_text "$m_mark")" "$m_mirrored" \
            "$(mark_text "$m_after")" "$(mark_text "$m_mark_after")" "$(mark_text "$m_cmd")" "$(mark_text "$m_cmd_mark")"
    done <"$mirror_marks"
}
