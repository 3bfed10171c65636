#include "core/store/ModelContext.h"

#include <glib.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <variant>

#include "base/Lifeline.h"
#include "base/MainExecutor.h"
#include "platform/SqliteDatabase.h"

namespace quorvel {

namespace {

constexpr guint kFirstRetryDelaySeconds = 1;
constexpr guint kMaxRetryDelaySeconds = 60;
// The main thread waits for a file locked elsewhere no longer than a frame takes; a timer
// does the rest of the waiting, so the windows never stall on another program's lock.
constexpr std::chrono::milliseconds kMainThreadBusyTimeout{10};
constexpr std::chrono::milliseconds kBusyRetryDelay{50};

std::int64_t toMicros(Timestamp time) { return time.time_since_epoch().count(); }

Timestamp fromMicros(std::int64_t micros) { return Timestamp(std::chrono::microseconds(micros)); }

std::optional<std::int64_t> toMicros(const std::optional<Timestamp>& time) {
    if (!time) return std::nullopt;
    return toMicros(*time);
}

std::optional<Timestamp> fromMicros(const std::optional<std::int64_t>& micros) {
    if (!micros) return std::nullopt;
    return fromMicros(*micros);
}

std::string_view tableName(EntityKind kind) {
    switch (kind) {
        case EntityKind::host:
            return "SSHHost";
        case EntityKind::group:
            return "HostGroup";
        case EntityKind::snippet:
            return "Snippet";
    }
    return {};
}

// The objects of one type by row (store order): a sorted vector, as a large store's hosts
// would each take a node of their own in a tree.
template <class T>
class ObjectsByRow {
  public:
    using Objects = std::vector<std::shared_ptr<T>>;

    const Objects& all() const { return objects_; }
    std::size_t size() const { return objects_.size(); }
    void reserve(std::size_t count) { objects_.reserve(count); }

    const std::shared_ptr<T>* find(std::int64_t row) const {
        auto found = lowerBound(row);
        return found != objects_.end() && (*found)->id().row() == row ? &*found : nullptr;
    }
    T& at(std::int64_t row) const {
        if (const auto* found = find(row)) return **found;
        throw std::out_of_range("no stored object in that row");
    }
    // New rows are above every other, so an insert is nearly always an append.
    void insert(std::shared_ptr<T> object) {
        const auto row = object->id().row();
        if (objects_.empty() || objects_.back()->id().row() < row)
            objects_.push_back(std::move(object));
        else
            objects_.insert(lowerBound(row), std::move(object));
    }
    std::shared_ptr<T> erase(std::int64_t row) {
        auto found = lowerBound(row);
        if (found == objects_.end() || (*found)->id().row() != row) return nullptr;
        auto object = std::move(*found);
        objects_.erase(found);
        return object;
    }

  private:
    typename Objects::const_iterator lowerBound(std::int64_t row) const {
        return std::lower_bound(objects_.begin(), objects_.end(), row,
                                [](const std::shared_ptr<T>& object, std::int64_t r) {
                                    return object->id().row() < r;
                                });
    }

    Objects objects_;
};

// The stored values of one row, as they go into its columns.
struct HostRow {
    SSHHost::Record record;
    std::optional<std::int64_t> groupRow;
};

HostRow rowValues(const SSHHost& host) {
    return {host.record(), host.group() ? std::optional(host.group()->id().row()) : std::nullopt};
}
HostGroup::Record rowValues(const HostGroup& group) { return group.record(); }
Snippet::Record rowValues(const Snippet& snippet) { return snippet.record(); }

// A column's value as it is bound; the texts are views into the row they came from.
using ColumnValue = std::variant<std::string_view, std::optional<std::string>, std::int64_t,
                                 std::optional<std::int64_t>>;

template <class Row>
struct Column {
    std::string_view name;
    ColumnValue (*value)(const Row&);
};

const std::vector<Column<HostRow>>& columnsOf(const HostRow*) {
    using V = ColumnValue;
    static const std::vector<Column<HostRow>> columns = {
        {"name", [](const HostRow& r) -> V { return std::string_view(r.record.name); }},
        {"hostname", [](const HostRow& r) -> V { return std::string_view(r.record.hostname); }},
        {"username", [](const HostRow& r) -> V { return r.record.username; }},
        {"port", [](const HostRow& r) -> V { return r.record.port; }},
        {"notes", [](const HostRow& r) -> V { return std::string_view(r.record.notes); }},
        {"createdAt", [](const HostRow& r) -> V { return toMicros(r.record.createdAt); }},
        {"lastUsedAt", [](const HostRow& r) -> V { return toMicros(r.record.lastUsedAt); }},
        {"groupId", [](const HostRow& r) -> V { return r.groupRow; }},
    };
    return columns;
}

const std::vector<Column<HostGroup::Record>>& columnsOf(const HostGroup::Record*) {
    using R = HostGroup::Record;
    using V = ColumnValue;
    static const std::vector<Column<R>> columns = {
        {"name", [](const R& r) -> V { return std::string_view(r.name); }},
        {"createdAt", [](const R& r) -> V { return toMicros(r.createdAt); }},
    };
    return columns;
}

const std::vector<Column<Snippet::Record>>& columnsOf(const Snippet::Record*) {
    using R = Snippet::Record;
    using V = ColumnValue;
    static const std::vector<Column<R>> columns = {
        {"title", [](const R& r) -> V { return std::string_view(r.title); }},
        {"command", [](const R& r) -> V { return std::string_view(r.command); }},
        {"notes", [](const R& r) -> V { return std::string_view(r.notes); }},
        {"createdAt", [](const R& r) -> V { return toMicros(r.createdAt); }},
        {"lastUsedAt", [](const R& r) -> V { return toMicros(r.lastUsedAt); }},
    };
    return columns;
}

template <class T>
using RowOf = decltype(rowValues(std::declval<const T&>()));

// Every object of one type and what is pending for it.
template <class T>
struct Bucket {
    ObjectsByRow<T> objects;
    std::vector<std::weak_ptr<LiveQuery<T>>> queries;
    std::set<std::int64_t> inserted;
    std::set<std::int64_t> changed;
    std::set<std::int64_t> deleted;
    // Inserted rows that could not be reserved in the file when they were handed out.
    std::set<std::int64_t> provisional;
    // For each changed row, its values as this context last read or wrote them.
    std::map<std::int64_t, RowOf<T>> stored;
    std::int64_t lastRow = 0;  // the highest row this context knows of

    bool hasChanges() const { return !inserted.empty() || !changed.empty() || !deleted.empty(); }

    std::vector<std::shared_ptr<LiveQuery<T>>> liveQueries() {
        std::erase_if(queries, [](const auto& query) { return query.expired(); });
        std::vector<std::shared_ptr<LiveQuery<T>>> result;
        for (auto& query : queries) {
            if (auto strong = query.lock()) result.push_back(std::move(strong));
        }
        return result;
    }
};

// Every column of a row, as a bit set of their places in its table.
constexpr std::uint32_t kEveryColumn = ~std::uint32_t{0};

// The columns of a changed row whose values differ from what the file held, as a bit set;
// every column when that is not known.
template <class Row>
std::uint32_t changedColumns(const Row& now, const Row* stored) {
    if (!stored) return kEveryColumn;
    const auto& columns = columnsOf(&now);
    std::uint32_t changed = 0;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].value(now) != columns[i].value(*stored)) changed |= 1u << i;
    return changed;
}

// The place of the named column in its table, as a bit.
template <class Row>
std::uint32_t columnBit(std::string_view name) {
    const auto& columns = columnsOf(static_cast<const Row*>(nullptr));
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == name) return 1u << i;
    throw std::logic_error("no such column");
}

// Binds the values of the chosen columns from 1 on, then the row, and runs the statement.
template <class Row>
void bindAndRun(SqliteStatement& statement, const Row& values, std::uint32_t chosen,
                std::int64_t row) {
    const auto& columns = columnsOf(&values);
    int index = 1;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (chosen & (1u << i))
            std::visit([&](const auto& value) { statement.bind(index++, value); },
                       columns[i].value(values));
    statement.bind(index, row).run();
}

template <class Row>
std::string insertSql(std::string_view table, std::string_view verb = "INSERT") {
    std::string names, places;
    for (const auto& column : columnsOf(static_cast<const Row*>(nullptr))) {
        names += std::string(column.name) + ", ";
        places += "?, ";
    }
    return std::string(verb) + " INTO " + std::string(table) + " (" + names + "id) VALUES (" +
           places + "?)";
}

template <class Row>
std::string updateSql(std::string_view table, std::uint32_t chosen) {
    const auto& columns = columnsOf(static_cast<const Row*>(nullptr));
    std::string sql = "UPDATE " + std::string(table) + " SET ";
    for (std::size_t i = 0, n = 0; i < columns.size(); ++i)
        if (chosen & (1u << i)) sql += (n++ ? ", " : "") + std::string(columns[i].name) + " = ?";
    return sql + " WHERE id = ?";
}

// Writes a bucket's inserted objects whole and, of each changed one, only the columns it
// changed; all from the one table of its columns. A changed row that another instance deleted
// meanwhile is written again whole rather than lost. Before each row is written,
// beforeWrite(object, columns) hears which of its columns go into the file.
template <class T, class BeforeWrite>
void writePending(SqliteDatabase& database, const Bucket<T>& bucket, BeforeWrite beforeWrite) {
    using Row = RowOf<T>;
    const auto table = tableName(T::kEntityKind);
    auto insert = database.prepare(insertSql<Row>(table));
    auto insertWhole = [&](const T& object, const Row& values) {
        beforeWrite(object, kEveryColumn);
        bindAndRun(insert, values, kEveryColumn, object.id().row());
    };
    for (auto row : bucket.inserted) {
        const T& object = bucket.objects.at(row);
        insertWhole(object, rowValues(object));
    }
    std::map<std::uint32_t, SqliteStatement> updates;  // by the columns they set
    for (auto row : bucket.changed) {
        const T& object = bucket.objects.at(row);
        const auto now = rowValues(object);
        const auto stored = bucket.stored.find(row);
        const auto changed =
            changedColumns(now, stored == bucket.stored.end() ? nullptr : &stored->second);
        if (changed == 0) continue;
        auto update = updates.find(changed);
        if (update == updates.end())
            update =
                updates.emplace(changed, database.prepare(updateSql<Row>(table, changed))).first;
        beforeWrite(object, changed);
        bindAndRun(update->second, now, changed, row);
        if (database.changes() == 0) insertWhole(object, now);
    }
}

template <class T>
void writePending(SqliteDatabase& database, const Bucket<T>& bucket) {
    writePending(database, bucket, [](const T&, std::uint32_t) {});
}

// The row AUTOINCREMENT would hand out next: above every row the file holds or ever held.
std::int64_t nextRowInFile(SqliteDatabase& database, std::string_view table) {
    auto next = database.prepare(
        "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?), 0), "
        "coalesce((SELECT max(id) FROM " +
        std::string(table) + "), 0)) + 1");
    next.bind(1, table);
    return next.step() ? next.int64(0) : 1;
}

// Marks row as used in the file, so no other connection is handed it.
void reserveRowInFile(SqliteDatabase& database, std::string_view table, std::int64_t row) {
    auto update = database.prepare("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?");
    update.bind(1, row).bind(2, table).run();
    if (database.changes() > 0) return;
    database.prepare("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)")
        .bind(1, table)
        .bind(2, row)
        .run();
}

template <class T>
void eraseDeleted(SqliteDatabase& database, const Bucket<T>& bucket) {
    auto erase =
        database.prepare("DELETE FROM " + std::string(tableName(T::kEntityKind)) + " WHERE id = ?");
    for (auto row : bucket.deleted) erase.bind(1, row).run();
}

}  // namespace

struct ModelContext::State {
    std::shared_ptr<SqliteDatabase> database;
    Bucket<SSHHost> hosts;
    Bucket<HostGroup> groups;
    Bucket<Snippet> snippets;
    bool autosaveEnabled = true;
    bool autosaveScheduled = false;
    bool autosaveWaiting = false;  // an autosave waits for a lock to go
    guint retrySource = 0;
    int failedAutosaves = 0;  // in a row; sets the delay of the next retry
    // Posted autosaves and retries do nothing once their context is gone.
    Lifeline lifeline;
    sigc::signal<void(const StoreError&)> autosaveFailed;
    sigc::signal<void()> saved;

    template <class T>
    Bucket<T>& bucket() {
        if constexpr (std::is_same_v<T, SSHHost>)
            return hosts;
        else if constexpr (std::is_same_v<T, HostGroup>)
            return groups;
        else
            return snippets;
    }

    void load();
    void loadGroups();
    void loadHosts();
    void loadSnippets();
    std::int64_t highestRow(EntityKind kind);
    template <class T>
    std::int64_t newRow();
    template <class T>
    void settleProvisionalRows();
    void write();
    void writeGroups();
    void writeHosts();
    void writeSnippets();
    void clearPending();
    template <class T>
    void attach(const std::shared_ptr<T>& object, ModelContext* context);
    template <class T>
    void detach(T& object);
};

// ---- loading ----

void ModelContext::State::load() {
    loadGroups();
    loadHosts();
    loadSnippets();
    hosts.lastRow = highestRow(EntityKind::host);
    groups.lastRow = highestRow(EntityKind::group);
    snippets.lastRow = highestRow(EntityKind::snippet);
}

std::int64_t ModelContext::State::highestRow(EntityKind kind) {
    // AUTOINCREMENT remembers the highest row ever used, so a deleted row is not handed out again.
    auto sequence = database->prepare("SELECT seq FROM sqlite_sequence WHERE name = ?");
    sequence.bind(1, tableName(kind));
    std::int64_t highest = sequence.step() ? sequence.int64(0) : 0;
    auto maximum = database->prepare("SELECT max(id) FROM " + std::string(tableName(kind)));
    if (maximum.step()) highest = std::max(highest, maximum.int64(0));
    return highest;
}

void ModelContext::State::loadGroups() {
    auto rows = database->prepare("SELECT id, name, createdAt FROM HostGroup ORDER BY id");
    while (rows.step()) {
        auto group =
            std::make_shared<HostGroup>(HostGroup::Record{rows.text(1), fromMicros(rows.int64(2))});
        group->id_ = PersistentIdentifier(EntityKind::group, rows.int64(0));
        groups.objects.insert(std::move(group));
    }
}

void ModelContext::State::loadHosts() {
    if (auto count = database->prepare("SELECT count(*) FROM SSHHost"); count.step())
        hosts.objects.reserve(static_cast<std::size_t>(count.int64(0)));
    auto rows = database->prepare(
        "SELECT id, name, hostname, username, port, notes, createdAt, lastUsedAt, groupId "
        "FROM SSHHost ORDER BY id");
    while (rows.step()) {
        auto host = std::make_shared<SSHHost>(SSHHost::Record{
            rows.text(1), rows.text(2), rows.optionalText(3), rows.int64(4), rows.text(5),
            fromMicros(rows.int64(6)), fromMicros(rows.optionalInt64(7))});
        host->id_ = PersistentIdentifier(EntityKind::host, rows.int64(0));
        if (auto groupRow = rows.optionalInt64(8)) {
            if (const auto* group = groups.objects.find(*groupRow)) host->linkGroup(*group);
        }
        hosts.objects.insert(std::move(host));
    }
}

void ModelContext::State::loadSnippets() {
    auto rows = database->prepare(
        "SELECT id, title, command, notes, createdAt, lastUsedAt FROM Snippet ORDER BY id");
    while (rows.step()) {
        auto snippet = std::make_shared<Snippet>(
            Snippet::Record{rows.text(1), rows.text(2), rows.text(3), fromMicros(rows.int64(4)),
                            fromMicros(rows.optionalInt64(5))});
        snippet->id_ = PersistentIdentifier(EntityKind::snippet, rows.int64(0));
        snippets.objects.insert(std::move(snippet));
    }
}

// ---- writing ----

void ModelContext::State::write() {
    settleProvisionalRows<HostGroup>();
    settleProvisionalRows<SSHHost>();
    settleProvisionalRows<Snippet>();
    // Groups first and their deletions last, so every host row names a group that exists.
    writeGroups();
    writeHosts();
    eraseDeleted(*database, groups);
    writeSnippets();
}

void ModelContext::State::writeGroups() { writePending(*database, groups); }

void ModelContext::State::writeHosts() {
    // Another instance may have deleted the group that a host written here joins; it is put
    // back only where this instance writes the host's group, never for another column.
    auto keepGroup = database->prepare(
        insertSql<HostGroup::Record>(tableName(EntityKind::group), "INSERT OR IGNORE"));
    const auto groupColumn = columnBit<HostRow>("groupId");
    writePending(*database, hosts, [&](const SSHHost& host, std::uint32_t columns) {
        if (!host.group_ || !(columns & groupColumn)) return;
        bindAndRun(keepGroup, rowValues(*host.group_), kEveryColumn, host.group_->id_.row());
    });
    eraseDeleted(*database, hosts);
}

void ModelContext::State::writeSnippets() {
    writePending(*database, snippets);
    eraseDeleted(*database, snippets);
}

void ModelContext::State::clearPending() {
    auto clear = [](auto& bucket) {
        bucket.inserted.clear();
        bucket.changed.clear();
        bucket.deleted.clear();
        bucket.provisional.clear();
        bucket.stored.clear();
    };
    clear(hosts);
    clear(groups);
    clear(snippets);
}

// Rows come from the file at insert time, so two instances on one store never hand out the
// same row. When the file cannot be written now, the row is provisional until the save.
template <class T>
std::int64_t ModelContext::State::newRow() {
    auto& objects = bucket<T>();
    const auto table = tableName(T::kEntityKind);
    std::int64_t row = objects.lastRow + 1;
    try {
        database->transaction([&] {
            row = std::max(row, nextRowInFile(*database, table));
            reserveRowInFile(*database, table, row);
        });
    } catch (const SqliteError&) {
        objects.provisional.insert(row);
    }
    objects.lastRow = row;
    return row;
}

// Inside the save's transaction: a provisional row that the file has handed out meanwhile
// moves to a free one before anything refers to it.
template <class T>
void ModelContext::State::settleProvisionalRows() {
    auto& objects = bucket<T>();
    const auto table = tableName(T::kEntityKind);
    for (auto row : std::set(objects.provisional)) {
        auto next = nextRowInFile(*database, table);
        if (row >= next) continue;
        auto moved = std::max(next, objects.lastRow + 1);
        auto object = objects.objects.erase(row);
        object->id_ = PersistentIdentifier(T::kEntityKind, moved);
        objects.objects.insert(std::move(object));
        objects.inserted.erase(row);
        objects.inserted.insert(moved);
        objects.provisional.erase(row);
        objects.provisional.insert(moved);
        objects.lastRow = moved;
        reserveRowInFile(*database, table, moved);
    }
}

template <class T>
void ModelContext::State::attach(const std::shared_ptr<T>& object, ModelContext* context) {
    auto& objects = bucket<T>();
    object->context_ = context;
    object->id_ = PersistentIdentifier(T::kEntityKind, newRow<T>());
    objects.objects.insert(object);
    objects.inserted.insert(object->id_.row());
    for (auto& query : objects.liveQueries()) query->inserted(object);
}

template <class T>
void ModelContext::State::detach(T& object) {
    auto& objects = bucket<T>();
    auto row = object.id_.row();
    if (objects.inserted.erase(row) == 0) objects.deleted.insert(row);
    objects.provisional.erase(row);
    objects.changed.erase(row);
    objects.stored.erase(row);
    objects.objects.erase(row);
    object.context_ = nullptr;
    for (auto& query : objects.liveQueries()) query->removed(object);
}

// ---- the context ----

ModelContext::ModelContext(std::shared_ptr<SqliteDatabase> database)
    : state_(std::make_unique<State>()) {
    state_->database = std::move(database);
    state_->load();
    auto attach = [this](auto& bucket) {
        for (const auto& object : bucket.objects.all()) object->context_ = this;
    };
    attach(state_->hosts);
    attach(state_->groups);
    attach(state_->snippets);
    state_->database->setBusyTimeout(kMainThreadBusyTimeout);
}

ModelContext::~ModelContext() {
    if (state_->retrySource != 0) g_source_remove(state_->retrySource);
    if (hasChanges()) {
        // A destructor must not throw; what could not be saved is told and left.
        try {
            saveBeforeExit();
        } catch (const std::exception& error) {
            g_warning("Could not save the Quorvel data store: %s", error.what());
        }
    }
    auto detach = [](auto& bucket) {
        for (const auto& object : bucket.objects.all()) object->context_ = nullptr;
    };
    detach(state_->hosts);
    detach(state_->groups);
    detach(state_->snippets);
}

void ModelContext::insert(const std::shared_ptr<SSHHost>& host) {
    if (!host || host->context_ == this || host->isDeleted()) return;
    // A deleted group is gone for good: a host built with one joins no group.
    if (host->group_ && host->group_->isDeleted()) host->linkGroup(nullptr);
    state_->attach(host, this);
    if (host->group_ && host->group_->context_ != this) insert(host->group_);
    scheduleAutosave();
}

void ModelContext::insert(const std::shared_ptr<HostGroup>& group) {
    if (!group || group->context_ == this || group->isDeleted()) return;
    state_->attach(group, this);
    scheduleAutosave();
}

void ModelContext::insert(const std::shared_ptr<Snippet>& snippet) {
    if (!snippet || snippet->context_ == this || snippet->isDeleted()) return;
    state_->attach(snippet, this);
    scheduleAutosave();
}

void ModelContext::remove(const std::shared_ptr<SSHHost>& host) {
    if (!host || host->context_ != this) return;
    auto former = host->group_;
    host->linkGroup(nullptr);
    state_->detach(*host);
    if (former) former->didChange(HostGroup::Property::hosts);
    scheduleAutosave();
}

void ModelContext::remove(const std::shared_ptr<HostGroup>& group) {
    if (!group || group->context_ != this) return;
    // The delete rule: the group's hosts stay, without a group.
    for (auto& host : group->hosts()) host->setGroup(nullptr);
    state_->detach(*group);
    scheduleAutosave();
}

void ModelContext::remove(const std::shared_ptr<Snippet>& snippet) {
    if (!snippet || snippet->context_ != this) return;
    state_->detach(*snippet);
    scheduleAutosave();
}

template <class T>
std::vector<std::shared_ptr<T>> ModelContext::fetchAll() const {
    return state_->bucket<T>().objects.all();
}

template <class T>
std::shared_ptr<T> ModelContext::model(const PersistentIdentifier& id) const {
    if (id.kind() != T::kEntityKind) return nullptr;
    const auto* found = state_->bucket<T>().objects.find(id.row());
    return found ? *found : nullptr;
}

template <class T>
std::shared_ptr<LiveQuery<T>> ModelContext::query(SortDescriptor<T> sort) {
    auto query = std::make_shared<LiveQuery<T>>(std::move(sort));
    query->reset(fetchAll<T>());
    state_->bucket<T>().queries.push_back(query);
    return query;
}

template std::vector<std::shared_ptr<SSHHost>> ModelContext::fetchAll<SSHHost>() const;
template std::vector<std::shared_ptr<HostGroup>> ModelContext::fetchAll<HostGroup>() const;
template std::vector<std::shared_ptr<Snippet>> ModelContext::fetchAll<Snippet>() const;
template std::shared_ptr<SSHHost> ModelContext::model<SSHHost>(const PersistentIdentifier&) const;
template std::shared_ptr<HostGroup> ModelContext::model<HostGroup>(
    const PersistentIdentifier&) const;
template std::shared_ptr<Snippet> ModelContext::model<Snippet>(const PersistentIdentifier&) const;
template std::shared_ptr<LiveQuery<SSHHost>> ModelContext::query<SSHHost>(SortDescriptor<SSHHost>);
template std::shared_ptr<LiveQuery<HostGroup>> ModelContext::query<HostGroup>(
    SortDescriptor<HostGroup>);
template std::shared_ptr<LiveQuery<Snippet>> ModelContext::query<Snippet>(SortDescriptor<Snippet>);

bool ModelContext::hasChanges() const {
    return state_->hosts.hasChanges() || state_->groups.hasChanges() ||
           state_->snippets.hasChanges();
}

void ModelContext::save() {
    if (hasChanges()) {
        try {
            state_->database->transaction([this] { state_->write(); });
        } catch (const SqliteError& error) {
            throw StoreError(error.what(), error.isBusy());
        }
        state_->clearPending();
    }
    state_->failedAutosaves = 0;
    if (state_->retrySource != 0) {
        g_source_remove(state_->retrySource);
        state_->retrySource = 0;
    }
    state_->saved.emit();
}

void ModelContext::saveWhenFree(std::function<void(const std::optional<StoreError>&)> done) {
    saveWhenFree(std::chrono::steady_clock::now() + SqliteDatabase::kBusyTimeout, std::move(done));
}

void ModelContext::saveWhenFree(std::chrono::steady_clock::time_point deadline,
                                std::function<void(const std::optional<StoreError>&)> done) {
    try {
        save();
    } catch (const StoreError& error) {
        if (!error.isBusy() || std::chrono::steady_clock::now() >= deadline) return done(error);
        Glib::signal_timeout().connect_once(
            state_->lifeline.guard(
                [this, deadline, done = std::move(done)] { saveWhenFree(deadline, done); }),
            static_cast<unsigned>(kBusyRetryDelay.count()));
        return;
    }
    done(std::nullopt);
}

void ModelContext::saveBeforeExit() {
    state_->database->setBusyTimeout(SqliteDatabase::kBusyTimeout);
    struct Restore {
        SqliteDatabase& database;
        ~Restore() { database.setBusyTimeout(kMainThreadBusyTimeout); }
    } restore{*state_->database};
    save();
}

bool ModelContext::autosaveEnabled() const { return state_->autosaveEnabled; }

void ModelContext::setAutosaveEnabled(bool enabled) {
    state_->autosaveEnabled = enabled;
    if (enabled && hasChanges()) scheduleAutosave();
}

sigc::signal<void(const StoreError&)>& ModelContext::signal_autosave_failed() {
    return state_->autosaveFailed;
}

sigc::signal<void()>& ModelContext::signal_saved() { return state_->saved; }

void ModelContext::scheduleAutosave() {
    if (!state_->autosaveEnabled || state_->autosaveScheduled) return;
    state_->autosaveScheduled = true;
    // One source per turn: it runs once the events of the current turn are dispatched.
    MainExecutor::post(state_->lifeline.guard([this] { autosave(); }), G_PRIORITY_HIGH_IDLE);
}

void ModelContext::autosave() {
    state_->autosaveScheduled = false;
    // A save that waits for a lock writes every change made meanwhile too.
    if (!state_->autosaveEnabled || state_->autosaveWaiting) return;
    state_->autosaveWaiting = true;
    saveWhenFree([this](const std::optional<StoreError>& error) {
        state_->autosaveWaiting = false;
        if (!error) return;
        g_warning("Could not save the Quorvel data store: %s", error->what());
        scheduleRetry();
        state_->autosaveFailed.emit(*error);
    });
}

void ModelContext::scheduleRetry() {
    if (state_->retrySource != 0) return;
    // Short at first (a lock held for a while), then backing off to once a minute (a full
    // disk or a read-only folder that the user has to mend).
    const int shift = std::min(state_->failedAutosaves++, 6);
    const guint delaySeconds = std::min(kFirstRetryDelaySeconds << shift, kMaxRetryDelaySeconds);
    using Retry = std::function<void()>;
    auto* retry = new Retry(state_->lifeline.guard([this] {
        state_->retrySource = 0;
        autosave();
    }));
    state_->retrySource = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, delaySeconds,
        [](gpointer data) -> gboolean {
            (*static_cast<Retry*>(data))();
            return G_SOURCE_REMOVE;
        },
        retry, [](gpointer data) { delete static_cast<Retry*>(data); });
}

namespace {

template <class T>
void rememberStored(Bucket<T>& bucket, const T& object) {
    const auto row = object.id().row();
    if (!bucket.inserted.contains(row) && !bucket.stored.contains(row))
        bucket.stored.emplace(row, rowValues(object));
}

}  // namespace

void ModelContext::willChange(const SSHHost& host) { rememberStored(state_->hosts, host); }

void ModelContext::willChange(const HostGroup& group) { rememberStored(state_->groups, group); }

void ModelContext::willChange(const Snippet& snippet) { rememberStored(state_->snippets, snippet); }

void ModelContext::didChange(SSHHost& host, SSHHost::Property property) {
    if (!state_->hosts.inserted.contains(host.id_.row()))
        state_->hosts.changed.insert(host.id_.row());
    scheduleAutosave();
    for (auto& query : state_->hosts.liveQueries()) query->changed(host, property);
}

void ModelContext::didChange(HostGroup& group, HostGroup::Property property) {
    // A group's host list lives in the host rows; only its own fields need a write.
    if (property != HostGroup::Property::hosts &&
        !state_->groups.inserted.contains(group.id_.row()))
        state_->groups.changed.insert(group.id_.row());
    if (property != HostGroup::Property::hosts) scheduleAutosave();
    for (auto& query : state_->groups.liveQueries()) query->changed(group, property);
}

void ModelContext::didChange(Snippet& snippet, Snippet::Property property) {
    if (!state_->snippets.inserted.contains(snippet.id_.row()))
        state_->snippets.changed.insert(snippet.id_.row());
    scheduleAutosave();
    for (auto& query : state_->snippets.liveQueries()) query->changed(snippet, property);
}

}  // namespace quorvel
