#pragma once
// Pictures of the rule windows for checking by eye: the rules dialog showing a rule with
// a nested condition, the cron designer, and the check of that rule on the inbox. They
// are taken over a sample mailbox that this adds to the (temporary) store.

class QDir;

namespace qb::db {
class Connection;
}

namespace qb::ui {

class TmainForm;

// Saves rules.png, cron.png and rulecheck.png into `dir`.
void TakeRuleScreenshots(const QDir& dir, TmainForm& owner, db::Connection& database);

}  // namespace qb::ui
