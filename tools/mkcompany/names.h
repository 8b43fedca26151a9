/*
 * Fixed word lists that the generator draws names, addresses and descriptions from. Each is an
 * inline constexpr array of C strings, so every file that includes the header shares one
 * definition. Callers pick from them at random, either with rng.Pick on the whole array or by a
 * computed index, so an index computed outside must stay below the array's length.
 */
#pragma once
// Word lists the generator draws names, addresses and descriptions from.

namespace vantor::mkcompany::names {

inline constexpr const char* kSurnames[] = {
    "Abbott",   "Barker",   "Carter",  "Dawson",  "Ellis",     "Fletcher", "Graham",  "Harper",
    "Irving",   "Jarvis",   "Kendall", "Lambert", "Marsh",     "Newton",   "Osborne", "Palmer",
    "Quinn",    "Ramsey",   "Sutton",  "Turner",  "Underwood", "Vaughan",  "Walsh",   "Yates",
    "Ashworth", "Bramley",  "Colby",   "Denton",  "Everett",   "Forbes",   "Garner",  "Holt",
    "Ingram",   "Jennings", "Kirby",   "Lowther", "Mercer",    "Norris",   "Oakley",  "Parsons",
    "Radley",   "Stanton",  "Thorne",  "Upton",   "Varley",    "Whitby",   "Young",   "Zeller",
};

inline constexpr const char* kTrades[] = {
    "Supplies",  "Engineering", "Builders",  "Electrical", "Joinery",   "Print",
    "Motors",    "Catering",    "Office",    "Plumbing",   "Logistics", "Design",
    "Furniture", "Textiles",    "Computing", "Garden",     "Hardware",  "Packaging",
};

inline constexpr const char* kSuffixes[] = {"Ltd", "Limited", "& Sons", "plc", "& Co", "LLP"};

// Also the source of the employee name on each fixed asset.
inline constexpr const char* kFirstNames[] = {
    "Anne",  "Brian", "Carol", "David",  "Emma",  "Frank", "Grace", "Henry",
    "Irene", "James", "Karen", "Louis",  "Mary",  "Neil",  "Olive", "Peter",
    "Rose",  "Simon", "Tessa", "Victor", "Wendy", "Alan",  "Joan",  "Martin",
};

inline constexpr const char* kStreets[] = {
    "High Street", "Station Road", "Church Lane",   "Mill Road",    "Victoria Street",
    "Park Avenue", "Kings Road",   "Bridge Street", "Queens Way",   "Market Place",
    "Oak Drive",   "Canal Side",   "Riverside",     "North Parade", "Elm Grove",
};

// Project names are a town followed by " site works", e.g. "Leeds site works".
inline constexpr const char* kTowns[] = {
    "Newcastle", "Leeds",    "York",      "Durham", "Sheffield", "Bristol", "Norwich",
    "Chester",   "Carlisle", "Lancaster", "Derby",  "Exeter",    "Bath",    "Hexham",
};

inline constexpr const char* kCounties[] = {
    "Tyne & Wear", "West Yorkshire", "North Yorkshire", "County Durham",  "South Yorkshire",
    "Avon",        "Norfolk",        "Cheshire",        "Cumbria",        "Lancashire",
    "Derbyshire",  "Devon",          "Somerset",        "Northumberland",
};

inline constexpr const char* kEuTowns[] = {
    "Lyon", "Hamburg", "Rotterdam", "Ghent", "Bilbao", "Turin", "Aarhus", "Cork",
};

// Asset details join an adjective, a space and a product, e.g. "Steel" and "Cabinet" give "Steel
// Cabinet".
inline constexpr const char* kProducts[] = {
    "Desk",  "Chair",   "Cabinet", "Shelf", "Lamp",  "Monitor", "Keyboard", "Printer",
    "Cable", "Bracket", "Hinge",   "Panel", "Frame", "Drawer",  "Table",    "Stool",
    "Bolt",  "Washer",  "Bearing", "Valve", "Pump",  "Filter",  "Switch",   "Socket",
};

inline constexpr const char* kAdjectives[] = {
    "Oak",  "Steel", "Compact", "Deluxe", "Heavy Duty", "Standard", "Mini", "Large",
    "Grey", "Black", "White",   "Budget", "Premium",    "Twin",     "Wide", "Slim",
};

// BuildContacts indexes this list with rng.Below(5), so it must keep at least five names.
inline constexpr const char* kUsers[] = {"MANAGER", "ACCOUNTS", "CLERK1", "CLERK2", "SALES"};

}  // namespace vantor::mkcompany::names
