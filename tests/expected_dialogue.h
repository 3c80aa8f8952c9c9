#ifndef CLIENTS_TESTS_EXPECTED_DIALOGUE_H_
#define CLIENTS_TESTS_EXPECTED_DIALOGUE_H_

#include <string>

// What the program writes to the console, byte for byte, as an operator
// sees it.
namespace testing_clients {

// The banner and menu the program starts with.
inline const std::string kBanner =
    "A simple program to enter information about clients.\n"
    "__________________________________________________________________________"
    "______\n"
    "Command Directory:  \n"
    "'A' -to- add a Client. \n"
    "'B' -to- see list of Clients. \n"
    "'C' -to- delete entire file. \n"
    "'D' -to- delete a Client. \n"
    "'P' -to- process a Client's payment.\n"
    "To exit the program, type 'exit'. \n"
    "__________________________________________________________________________"
    "______\n";

// What every command pass writes before the command itself.
inline const std::string kPass = "\n\n\n";

// The question for a client's name, its line ended once the name is read;
// "A" and "P" both start with it.
inline const std::string kAskName = "Enter the client's name: \n";

// "A": the question for the debt, its line ended once the debt is read,
// and the whole dialogue.
inline const std::string kAskDebt = "Enter the client's debt balance: \n";
inline const std::string kAddDialogue = kAskName + kAskDebt;

// "P": the question for the payment, as it stands while the payment is
// awaited, and as it follows the name's question, after a blank line.
inline const std::string kPaymentQuestion = "How much is the client paying? ";
inline const std::string kAskPayment = "\n" + kPaymentQuestion;

// "C": the question that a second "C" confirms.
inline const std::string kClearConfirmation =
    "Are you sure you wish to delete the entire file? You will lose the "
    "information.\nEnter C again, if you are sure: ";

// "D": the question that a second "D" confirms, then the question for the
// name of the client to remove.
inline const std::string kRemoveConfirmation =
    "Are you sure you wish to delete a client?\n"
    "If you are sure press D again.\n ";
inline const std::string kAskRemovedName =
    "What Client do you wish to delete from the database?\n";

}  // namespace testing_clients

#endif  // CLIENTS_TESTS_EXPECTED_DIALOGUE_H_
