/*
 * Records a recovery as a JSON document and an HTML rendering of it, and later checks such a
 * report against the files beside it. ReportJson gathers the facts, per-category tallies and
 * written-file digests into one ordered object; ReportHtml renders that object rather than the
 * inputs, so both documents show the same values. DescribeSelection fills the option facts from
 * the model. CheckRecoveryReport parses report.json within a size limit and checks each listed
 * file's size and SHA-256.
 */
#include "export/recovery_report.h"

#include <fstream>
#include <iterator>
#include <set>
#include <nlohmann/json.hpp>

#include "base/version.h"
#include "export/html_text.h"
#include "export/unique_path.h"
#include "platform/backup_file_open.h"
#include "platform/text.h"
#include "recovery/recovery_category.h"

namespace vesmar {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Reports larger than this are no report of ours (a million files take about 200 MB).
constexpr std::uintmax_t kMaxReportBytes = 512ull * 1024 * 1024;

std::string IsoTime(std::time_t when) {
  std::tm tm{};
  if (!localtime_r(&when, &tm)) return {};
  char text[40];
  // strftime returns 0 when the text does not fit, which yields an empty string.
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &tm);
  return std::string(text, n);
}

std::string ZoneName(std::time_t when) {
  std::tm tm{};
  if (!localtime_r(&when, &tm)) return {};
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%Z (UTC%z)", &tm);
  return std::string(text, n);
}

// Two-space indentation; invalid UTF-8 in a value is replaced instead of making dump throw.
std::string Dump(const json& document) { return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n"; }

std::string H(std::string_view utf8) { return HtmlEscape(Utf8ToUtf16(utf8)); }

json ReportJson(const fs::path& out, const RecoveryReportFacts& facts, const ExportSummary& summary) {
  json categories = json::object();
  for (const auto& [category, tally] : summary.tallies)
    categories[std::string(CategoryTreeText(category))] = {
        {"live", tally.live}, {"deleted", tally.deleted}, {"failed", tally.failed}};
  json files = json::array();
  for (const auto& file : summary.files) {
    // Paths are stored relative to the output folder with forward slashes, the form
    // CheckRecoveryReport resolves beneath the report's folder.
    json entry = {{"path", file.path.lexically_relative(out).generic_string()},
                  {"size", file.digest.size},
                  {"sha256", file.digest.sha256}};
    // The key exists only for incomplete files; ReportHtml tests its presence alone.
    if (!file.complete) entry["complete"] = false;
    files.push_back(std::move(entry));
  }
  // The result reads "cancelled" only for a Stopped status, any other outcome "finished"; the zone
  // is taken at the start time.
  return {
      {"program", "Vesmar iPhone Data Recovery"},
      {"version", std::string(ProgramVersion())},
      {"source",
       {{"kind", facts.sourceKind},
        {"folder", facts.sourceFolder.string()},
        {"deviceName", Utf16ToUtf8(facts.deviceName)},
        {"serialNumber", facts.serialNumber},
        {"phoneNumber", facts.phoneNumber},
        {"lastBackupDate", facts.lastBackupDate},
        {"encrypted", facts.encrypted}}},
      {"options", {{"onlyDeleted", facts.onlyDeleted}, {"categories", facts.categories}}},
      {"started", IsoTime(facts.started)},
      {"ended", IsoTime(facts.ended)},
      {"timeZone", ZoneName(facts.started)},
      {"result", summary.result.stopped() ? "cancelled" : "finished"},
      {"categories", std::move(categories)},
      {"files", std::move(files)},
  };
}

std::string ReportHtml(const json& report) {
  std::string html =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Recovery report</title>\n"
      "<style>body{font-family:sans-serif}table{border-collapse:collapse}td,th{border:1px solid #999;"
      "padding:2px 6px;text-align:left}td.hash{font-family:monospace}</style></head><body>\n"
      "<h1>Recovery report</h1>\n<table>\n";
  const auto row = [&](std::string_view label, const std::string& value) {
    html += "<tr><th>" + H(label) + "</th><td>" + H(value) + "</td></tr>\n";
  };
  // Strings appear without JSON quotes; numbers, booleans and arrays as their JSON text.
  const auto text = [](const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); };
  row("Program", text(report["program"]) + " " + text(report["version"]));
  for (const auto& [key, value] : report["source"].items()) row("Source " + key, text(value));
  row("Only deleted items", text(report["options"]["onlyDeleted"]));
  std::string categories;
  // No names at all means every category was asked for.
  for (const auto& c : report["options"]["categories"]) categories += (categories.empty() ? "" : ", ") + text(c);
  row("Categories asked for", categories.empty() ? "all" : categories);
  row("Started", text(report["started"]));
  row("Ended", text(report["ended"]));
  row("Time zone of the dates", text(report["timeZone"]));
  row("Result", text(report["result"]));
  html +=
      "</table>\n<h2>Items per category</h2>\n<table><tr><th>Category</th><th>Live</th><th>Deleted</th>"
      "<th>Failed</th></tr>\n";
  for (const auto& [name, tally] : report["categories"].items())
    html += "<tr><td>" + H(name) + "</td><td>" + text(tally["live"]) + "</td><td>" + text(tally["deleted"]) +
            "</td><td>" + text(tally["failed"]) + "</td></tr>\n";
  html += "</table>\n<h2>Files written</h2>\n<table><tr><th>Path</th><th>Size</th><th>SHA-256</th></tr>\n";
  for (const auto& file : report["files"])
    html += "<tr><td>" + H(text(file["path"])) + (file.contains("complete") ? " (incomplete)" : "") + "</td><td>" +
            text(file["size"]) + "</td><td class=\"hash\">" + text(file["sha256"]) + "</td></tr>\n";
  html += "</table>\n</body></html>\n";
  return html;
}

}  // namespace

void DescribeSelection(const ScanResultsModel& model, RecoveryReportFacts& facts) {
  std::set<RecoveryCategory> chosen;
  for (const auto& entry : model.Statistics().Entries())
    if (!entry.isGroup && entry.selected && !entry.hidden) chosen.insert(entry.category);
  facts.categories.clear();
  // True only when something is chosen, then kept while each chosen category shows deleted items
  // only: chosen Messages (deleted only) and Notes (not) give true, true, false, so false.
  facts.onlyDeleted = !chosen.empty();
  for (const auto category : chosen) {
    facts.categories.push_back(std::string(CategoryTreeText(category)));
    facts.onlyDeleted = facts.onlyDeleted && model.DeletedOnly(category);
  }
}

Status WriteRecoveryReport(const fs::path& out, const RecoveryReportFacts& facts, const ExportSummary& summary,
                           ReportPaths& written) {
  const json report = ReportJson(out, facts, summary);
  written.json = out / "report.json";
  // Both documents are attempted even when the first fails; the JSON failure is returned before
  // the HTML's. A taken name makes WriteDocument pick a numbered one, which lands in written.
  Status status = WriteDocument(written.json, {Dump(report)});
  written.html = out / "report.html";
  Status html = WriteDocument(written.html, {ReportHtml(report)});
  return status.ok() ? html : status;
}

Status CheckRecoveryReport(const fs::path& report, std::vector<FileCheck>& checks) {
  checks.clear();
  std::error_code ec;
  const auto size = fs::file_size(report, ec);
  if (ec) return Status::IoError(ec.value(), "cannot read " + report.string());
  // The size is checked before parsing, so an outsized file is never read into memory.
  if (size > kMaxReportBytes) return Status::InvalidData(report.string() + " is too large to be a recovery report");
  std::ifstream in(report, std::ios::binary);
  const json document = json::parse(in, nullptr, false);
  if (document.is_discarded() || !document.is_object() || !document.contains("files") || !document["files"].is_array())
    return Status::InvalidData(report.string() + " is not a recovery report");
  const fs::path folder = report.parent_path();
  for (const auto& file : document["files"]) {
    FileCheck check;
    // An entry lacking a field or of the wrong type is Refused, and the remaining entries are
    // still checked.
    if (!file.is_object() || !file.contains("path") || !file["path"].is_string() || !file.contains("sha256") ||
        !file["sha256"].is_string() || !file.contains("size") || !file["size"].is_number_unsigned()) {
      check.result = FileCheck::Result::Refused;
      check.detail = "an entry without path, size and SHA-256";
      checks.push_back(std::move(check));
      continue;
    }
    check.path = file["path"].get<std::string>();
    // Opened beneath the folder only: a listed path that climbs out, or a link planted on the
    // way, is refused and never followed.
    const BackupOpenResult opened = OpenBackupFile(folder, fs::path(check.path));
    FileDigest now;
    // Digested only when opened; otherwise read stays ok and the open problem decides the result.
    const Status read = opened.ok() ? DigestOfDescriptor(opened.file.get(), check.path, now) : Status();
    if (!opened.ok()) {
      // Not found is Missing, a path leaving the folder Refused, any other open failure Changed.
      check.result = opened.problem == BackupOpenProblem::kNotFound  ? FileCheck::Result::Missing
                     : opened.problem == BackupOpenProblem::kBadPath ? FileCheck::Result::Refused
                                                                     : FileCheck::Result::Changed;
      check.detail = opened.problem == BackupOpenProblem::kBadPath ? "the path leaves the folder" : opened.message;
    } else if (!read.ok()) {
      check.result = FileCheck::Result::Changed;
      check.detail = read.ToString();
    } else if (now.size != file["size"].get<std::uint64_t>() || now.sha256 != file["sha256"].get<std::string>()) {
      check.result = FileCheck::Result::Changed;
      check.detail = "now " + std::to_string(now.size) + " bytes, SHA-256 " + now.sha256;
    }
    checks.push_back(std::move(check));
  }
  // Ok even when files differ: the per-file results are in checks, and only an unreadable report
  // is an error.
  return Status();
}

}  // namespace vesmar
