// The run's records delivered to the syslog server of --syslog, after the
// run: what the program tells meanwhile on its standard streams, and how
// long it tries.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/syslog/relp_delivery.h"
#include "platform/linux/syslog/syslog_message.h"

// The run's report as a record of its own: the report file's lines, with
// line feeds for its CR LF line ends, under a fresh record id.
RunRecordText reportRecord(const std::string& reportText);

// What the messages of this run say of their sender now: the machine's
// name, the program's process, the time.
SyslogOrigin thisRunsOrigin();

// Delivers every record, each in its messages, until the server has
// acknowledged them all; true then. After the first failure, standard
// error says why and that they are sent again, and the records' texts
// follow on standard output, so that the console keeps them meanwhile;
// then a line after each further failure, the wait between attempts
// growing from 2 to 30 seconds. SIGINT, SIGTERM, SIGHUP or SIGQUIT during
// the delivery give up at the next wait: false, after saying so.
bool deliverRunRecords(const SyslogServer& server, const std::vector<RunRecordText>& records,
                       const SyslogOrigin& origin);
