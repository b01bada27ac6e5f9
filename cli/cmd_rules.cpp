// rules list incoming|outgoing: the text of every rule, one a line, in the
// order the rules are tried.
#include <ostream>

#include "cli/Cli.h"
#include "rules/unitIncomingRulesSupport.h"
#include "rules/unitOutgoingRulesSupport.h"
#include "shell/unitUtils.h"

namespace rp::cli {
namespace {

// Listing shows no message box; evaluation is never run here.
class NoDialogs : public IDialogs {
 public:
  MsgResult MessageBox(const std::string&, const std::string&, MsgIcon, MsgButtons) override {
    return MsgResult::kCancel;
  }
};

int RunRules(Context& ctx) {
  const auto& a = ctx.args;
  if (a.size() != 2 || a[0] != "list" || (a[1] != "incoming" && a[1] != "outgoing"))
    return UsageError(ctx, "rules", "rules takes 'list incoming' or 'list outgoing'");
  auto s = OpenSettingsFiles(*ctx.fs, ctx.home);
  ResolveLocations(*s);
  cDiskRuleFolders folders(*ctx.fs, s->MailFolder);
  NoDialogs dialogs;
  if (a[1] == "incoming") {
    cIncomingRules rules(*s->IncomingRulesFile, folders, dialogs);
    rules.LoadIncomingRules();
    for (const auto& r : rules.Rules()) *ctx.out << TsvField(rules.DescribeIncomingRule(r)) << "\n";
  } else {
    cOutgoingRules rules(*s->OutgoingRulesFile, folders, dialogs);
    rules.LoadOutgoingRules();
    for (const auto& r : rules.Rules()) *ctx.out << TsvField(rules.DescribeOutgoingRule(r)) << "\n";
  }
  return kExitOk;
}

bool RulesWrites(const std::vector<std::string>&) {
  return false;
}

const CommandRegistrar kRules({"rules", "rules list incoming|outgoing", RunRules, RulesWrites,
                               "Prints the text of every incoming or outgoing rule, one a line, in "
                               "the order the rules are tried."});

}  // namespace
}  // namespace rp::cli
