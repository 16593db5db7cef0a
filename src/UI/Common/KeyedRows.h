#pragma once

#include <QList>
#include <QSet>

#include <functional>

// What a list model does around each step of syncKeyedRows: the begin hooks get the first
// and last row of the range about to go or come; `changed`, when set, gets a kept row
// whose content differs and has been replaced.
struct KeyedRowHooks {
    std::function<void(int, int)> beginRemove;
    std::function<void()> endRemove;
    std::function<void(int, int)> beginInsert;
    std::function<void()> endInsert;
    std::function<void(int)> changed;
};

// Brings `rows` to `wanted`, rows known by their `id`: rows that `wanted` lacks go and new
// rows come in where they stand, each run as one range, so a view keeps its selection,
// its current row and a press on the rows that stay. Both lists keep one order of the ids
// they share; should they not, `rows` ends unequal to `wanted` and the caller resets.
template <typename Row>
void syncKeyedRows(QList<Row>& rows, const QList<Row>& wanted, const KeyedRowHooks& hooks)
{
    QSet<decltype(Row::id)> wantedIDs;
    wantedIDs.reserve(wanted.size());
    for (const Row& row : wanted)
        wantedIDs.insert(row.id);
    for (qsizetype row = rows.size() - 1; row >= 0;) {
        if (wantedIDs.contains(rows[row].id)) {
            --row;
            continue;
        }
        qsizetype first = row;
        while (first > 0 && !wantedIDs.contains(rows[first - 1].id))
            --first;
        hooks.beginRemove(int(first), int(row));
        rows.remove(first, row - first + 1);
        hooks.endRemove();
        row = first - 1;
    }
    // What is left is in the wanted order; everything else is new.
    qsizetype row = 0;
    for (qsizetype at = 0; at < wanted.size();) {
        if (row < rows.size() && rows[row].id == wanted[at].id) {
            if (hooks.changed && rows[row] != wanted[at]) {
                rows[row] = wanted[at];
                hooks.changed(int(row));
            }
            ++row;
            ++at;
            continue;
        }
        qsizetype end = at;
        const auto next = row < rows.size() ? rows[row].id : decltype(Row::id)();
        while (end < wanted.size() && wanted[end].id != next)
            ++end;
        hooks.beginInsert(int(row), int(row + end - at - 1));
        rows.insert(row, end - at, Row{});
        std::copy(wanted.begin() + at, wanted.begin() + end, rows.begin() + row);
        hooks.endInsert();
        row += end - at;
        at = end;
    }
}
